#pragma once
// "download_url": a pasted link installed as a new instance of the "_manual" group.

#include <string>
#include <string_view>

#include "src/modpacks/modpack_services.h"
#include "vornic-packs/records.h"

namespace quenvar::modpacks {

// The link's archive is saved under this name whatever the address says, so it never collides
// with a file of the pack.
inline constexpr std::string_view kLinkArchiveName = ".quenvar-link-download.zip";

tl::expected<vornic::packs::DownloadModpackResult, std::string> run_download_url(
    const std::string& url, const std::string& instance_name, const ModpackServices& services,
    vornic::packs::ProgressSink& events);

}  // namespace quenvar::modpacks
