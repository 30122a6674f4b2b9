#pragma once
// "download_url" (a pasted link installed as a new instance of the "_manual" group) and
// "import_zip" (a ZIP on disk installed afresh, or merged into an installed instance).

#include <optional>
#include <string>

#include "src/modpacks/modpack_services.h"
#include "vornic-packs/records.h"

namespace quenvar::modpacks {

// The link's archive is saved under this name whatever the address says, so it never collides
// with a file of the pack.
inline constexpr std::string_view kLinkArchiveName = ".quenvar-link-download.zip";

tl::expected<vornic::packs::DownloadModpackResult, std::string> run_download_url(
    const std::string& url, const std::string& instance_name, const ModpackServices& services,
    vornic::packs::ProgressSink& events);

struct ImportZipArgs {
  std::string zip_path;
  std::string instance_name;
  std::string modpack_id;
  std::optional<std::string> modpack_name;
  std::optional<std::string> version_id;
  std::optional<std::string> version_label;
  std::optional<std::string> game_version;
  std::optional<std::string> source_url;
  bool update_existing = false;
  std::optional<std::string> update_strategy;
};

tl::expected<vornic::packs::DownloadModpackResult, std::string> run_import_zip(const ImportZipArgs& args,
                                                                              const ModpackServices& services,
                                                                              vornic::packs::ProgressSink& events);

}  // namespace quenvar::modpacks
