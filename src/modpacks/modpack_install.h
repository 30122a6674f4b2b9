#pragma once
// "download_modpack": one catalogue pack (a plain ZIP, a Modrinth pack file or a CurseForge
// pack) installed as a new instance under ".modpacks", or an installed instance updated in place
// under the chosen strategy, with "modpack-download-progress" events in fixed bands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/modpacks/modpack_services.h"
#include "vornic-packs/records.h"

namespace quenvar::modpacks {

struct DownloadModpackArgs {
  std::string modpack_id;
  std::optional<std::string> modpack_name;
  std::string version_id;
  std::string version_label;
  std::string instance_name;
  std::optional<std::string> core_download_url;
  std::optional<std::string> core_archive_type;
  std::string download_url;
  std::string archive_type;
  std::optional<std::string> sha256;
  std::optional<std::string> game_version;
  std::optional<std::uint32_t> curseforge_mod_id;
  std::optional<std::uint32_t> curseforge_file_id;
  std::optional<std::string> curseforge_project_slug;
  bool update_existing = false;
  std::optional<std::string> update_strategy;
};

// The accepted kinds ("zip", "link", "url", "mrpack", ".mrpack", "modrinth", "curseforge",
// "cfpack"), trimmed and in any letter case; a blank kind means a plain ZIP.
bool is_supported_archive_type(std::string_view kind);

// The argument checks before anything is made; the first failing check's text.
std::optional<std::string> check_install_args(const DownloadModpackArgs& args);

// The CurseForge route: by kind, by any CurseForge id, or by the website's domain in the address.
bool takes_curseforge_route(const DownloadModpackArgs& args);
// The Modrinth route: by kind, or an absolute address whose last path segment ends in ".mrpack".
bool takes_modrinth_route(std::string_view archive_type, std::string_view effective_url);


// The whole install; the error is the text the page shows.
tl::expected<vornic::packs::DownloadModpackResult, std::string> run_modpack_install(
    const DownloadModpackArgs& args, const ModpackServices& services, vornic::packs::ProgressSink& events);

}  // namespace quenvar::modpacks
