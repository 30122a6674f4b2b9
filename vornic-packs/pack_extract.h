#pragma once
// Extracting a pack archive into an instance (a fresh install, the staging folder of an update):
// pack content never writes the launcher's own state, so entries there are left out.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

// extract_zip_safely into `destination`, skipping every entry whose path is launcher state
// (core::is_launcher_state_path) with the log line "[MODPACK] 跳过启动器状态路径: {path}". Errors are
// Io with the extraction's own message. `made_folders`, when given, gets every folder the
// extraction created (destination-relative, "/" separated). Blocking.
Result<std::uint64_t> extract_pack_content(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                           const platform::LogSink& log,
                                           std::vector<std::string>* made_folders = nullptr);

}  // namespace vornic::packs
