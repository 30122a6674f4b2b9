#pragma once
// What an install of a version's game files leaves in the game root: the marker a finished
// install writes, which lets later launches skip every check while the version document, loader
// and game version stay the same; and the mark a full install leaves from its start until that
// marker, since until then the files may be incomplete whatever they look like.

#include <filesystem>
#include <optional>
#include <string>

#include "vornic-launch/launch/launch_error.h"
#include "vornic-loaders/local_launch_config.h"

namespace vornic::launch {

using loaders::LocalLaunchConfig;

inline constexpr int kInstallMarkerSchema = 2;

// <game_dir>/.launcher-cache/<version_name>.install-ok
std::filesystem::path install_marker_path(const LocalLaunchConfig& config);

// The seven "key=value" lines the marker must hold now. Failure: MarkerMetadataState when the
// version document cannot be examined.
LaunchResult<std::string> install_marker_content(const LocalLaunchConfig& config);

// Writes the marker whole (temporary name, then rename), then removes the version's mark of an
// install in progress. Failures: MarkerWrite (also for a version name that cannot stand alone as
// a file name), MarkerDirCreate, MarkerMetadataState.
LaunchResult<void> write_install_marker(const LocalLaunchConfig& config);

// True when the marker file holds exactly the expected content.
bool install_marker_valid(const LocalLaunchConfig& config);

// Records that an install of the version's game files begins, before its first download, as
// <game_dir>/.launcher-cache/<version_name>.install-started; it stands until
// write_install_marker. Failures: MarkerWrite, MarkerDirCreate.
LaunchResult<void> mark_install_started(const LocalLaunchConfig& config);

// The mark of an install of the version that began and wrote no marker since (failed, cancelled
// or killed), when one stands: its files may be incomplete whatever the outputs look like.
std::optional<std::filesystem::path> unfinished_install_mark(const LocalLaunchConfig& config);

}  // namespace vornic::launch
