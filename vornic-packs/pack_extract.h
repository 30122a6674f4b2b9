#pragma once
// Extracting a pack archive into an instance (a fresh install, the staging folder of an update):
// pack content never writes the launcher's own state, so entries there are left out. A fresh
// install reads what the extraction will place before it places anything.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-packs/error.h"
#include "vornic-packs/update_staging.h"

namespace vornic::packs {

// extract_zip_safely into `destination`, skipping every entry whose path is launcher state
// (core::is_launcher_state_path) with the log line "[MODPACK] 跳过启动器状态路径: {path}". Errors are
// Io with the extraction's own message. `made_folders`, when given, gets every folder the
// extraction created (destination-relative, "/" separated). Blocking.
Result<std::uint64_t> extract_pack_content(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                           const platform::LogSink& log,
                                           std::vector<std::string>* made_folders = nullptr);

// What extract_pack_content places from an archive, read without extracting it.
struct PackContentListing {
  // Destination-relative, in archive order, each name read as the extraction reads it
  // (core::read_pack_path): the file entries that name no launcher state.
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> folders;  // the folder entries, read the same way
  StagedManifest manifest;                     // its root "manifest.json", the later of two
};

// Fails (UnsafePath) with read_pack_path's text where an entry's name is refused, as the extraction
// would refuse it, and with core::check_pack_place's where an entry would not fit its place in
// `destination` (the instance the archive is extracted into, or staged for). Fails with the
// reader's text where the archive cannot be read through, has more entries than an extraction
// takes, or its "manifest.json" cannot be read; the extraction, which reads the archive its own
// way, then says what it meets. Blocking.
Result<PackContentListing> list_pack_content(const std::filesystem::path& archive,
                                             const std::filesystem::path& destination);

}  // namespace vornic::packs
