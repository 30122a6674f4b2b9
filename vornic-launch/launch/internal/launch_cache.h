#pragma once
// The launcher's own files about one version of a game root, in its ".launcher-cache" folder
// (core::kLaunchCacheFolderName, which an update keeps like the player's files) and named
// "<version_name>.<suffix>": the install marker, the mark of an install in progress and the kept
// metadata.

#include <filesystem>
#include <optional>
#include <string_view>

#include "vornic-launch/launch/launch_error.h"
#include "vornic-loaders/local_launch_config.h"

namespace vornic::launch::internal {

// <game_dir>/.launcher-cache/<version_name>.<suffix>, as named; for the texts that show it.
std::filesystem::path launch_cache_path(const loaders::LocalLaunchConfig& config, std::string_view suffix);

// The same path for a read; nullopt when the version name cannot stand alone as a file name
// (one that could climb out of the folder is never read).
std::optional<std::filesystem::path> launch_cache_file(const loaders::LocalLaunchConfig& config,
                                                       std::string_view suffix);

// The same path for a write, its folder made with all missing parents. Failures: MarkerWrite
// for a version name that cannot stand alone as a file name (nothing is made), MarkerDirCreate.
LaunchResult<std::filesystem::path> launch_cache_file_to_write(const loaders::LocalLaunchConfig& config,
                                                               std::string_view suffix);

}  // namespace vornic::launch::internal
