#pragma once
// What the modpack commands are given: where the instance store lies, one HTTP client per
// purpose, the CurseForge API, and the per-folder locks shared with the DLC commands.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/log_sink.h"
#include "platform/path_locks.h"
#include "vornic-core/http_client.h"
#include "vornic-packs/curseforge_api.h"
#include "vornic-packs/error.h"
#include "vornic-packs/update_merge.h"

namespace quenvar::modpacks {

struct ModpackServices {
  // The ".modpacks" store, created when missing, or its error text.
  std::function<tl::expected<std::filesystem::path, std::string>()> modpacks_dir;
  const vornic::core::HttpClient& archives;          // pack_archive_client_settings()
  const vornic::core::HttpClient& modrinth_files;    // modrinth_download_client_settings()
  const vornic::core::HttpClient& curseforge_files;  // curseforge_download_client_settings(): no key
  const vornic::core::HttpClient& curseforge_api_client;  // curseforge_api_client_settings(api base)
  std::string curseforge_api_base;
  std::string curseforge_cdn_base;
  // The API key from its sources, looked up per call (the setting may change while running).
  std::function<vornic::packs::Result<std::string>()> curseforge_key;
  vornic::platform::PathLocks& locks;  // one per instance folder, for the whole operation
  vornic::platform::LogSink log;
  // Where a test stops an in-place update as a killed process would (UpdatePlacementSeam); empty
  // in use.
  vornic::packs::UpdatePlacementSeam before_update_placement = {};

  vornic::packs::Result<vornic::packs::CurseForgeApi> curseforge_api() const;
};

}  // namespace quenvar::modpacks
