#pragma once
// The complete version metadata of the last successful install, kept beside the install marker
// so that an installed instance still launches when the metadata services cannot be reached.

#include <filesystem>
#include <optional>

#include "vornic-launch/launch/launch_error.h"
#include "vornic-loaders/local_launch_config.h"
#include "vornic-loaders/version.h"

namespace vornic::launch {

using loaders::LocalLaunchConfig;

// <game_dir>/.launcher-cache/<version_name>.metadata.json
std::filesystem::path kept_metadata_path(const LocalLaunchConfig& config);

// Writes the copy whole (temporary name, then rename). Failure: MarkerWrite.
LaunchResult<void> write_kept_metadata(const LocalLaunchConfig& config, const loaders::Version& version);

// The kept copy, when there is one and it can be read back whole.
std::optional<loaders::Version> read_kept_metadata(const LocalLaunchConfig& config);

}  // namespace vornic::launch
