#pragma once
// The warm install cache: a marker file written after a launch whose game files were complete,
// which lets the next launch skip every check while the version document, loader and game
// version stay the same; and the cheaper scan used when the outputs are in place but the marker
// does not match. A full install first leaves a mark that it began; until its marker is written
// the files may be incomplete, so neither the marker nor the scan lets a launch skip the install.

#include <filesystem>
#include <span>
#include <string>

#include "platform/log_sink.h"
#include "vornic-launch/launch/launch_error.h"
#include "vornic-loaders/local_launch_config.h"
#include "vornic-loaders/version.h"

namespace vornic::launch {

using loaders::LocalLaunchConfig;

inline constexpr int kInstallMarkerSchema = 2;

// <game_dir>/.launcher-cache/<version_name>.install-ok
std::filesystem::path install_marker_path(const LocalLaunchConfig& config);

// The seven "key=value" lines the marker must hold now. Failure: MarkerMetadataState when the
// version document cannot be examined.
LaunchResult<std::string> install_marker_content(const LocalLaunchConfig& config);

// Writes the marker whole (temporary name, then rename), then removes the version's mark of an
// install in progress. Failures: MarkerDirCreate, MarkerMetadataState, MarkerWrite.
LaunchResult<void> write_install_marker(const LocalLaunchConfig& config);

// True when the marker file holds exactly the expected content.
bool install_marker_valid(const LocalLaunchConfig& config);

// <game_dir>/.launcher-cache/<version_name>.install-started
std::filesystem::path install_started_path(const LocalLaunchConfig& config);

// Records that an install of the version's game files begins, before its first download; it
// stands until write_install_marker. Failures: MarkerDirCreate, MarkerWrite.
LaunchResult<void> mark_install_started(const LocalLaunchConfig& config);

// Whether an install of the version began and wrote no marker since (failed, cancelled or
// killed): its files may be incomplete whatever the outputs look like.
bool install_unfinished(const LocalLaunchConfig& config);

// Whether the folder can be listed and has at least one entry.
bool dir_has_entries(const std::filesystem::path& dir);

// "{version_name}.jar" is a file, "libraries" a folder, "assets/objects" has entries, and the
// NeoForge and Forge installer outputs are ready (always, for other loaders); in that order.
bool launch_outputs_ready(const LocalLaunchConfig& config);

struct WarmFlags {
  bool force = false;  // the cache is switched off
  bool warm = false;   // the launch outputs are in place
  bool fast = false;   // warm and the marker matches: nothing to examine or install
};

// The early decision of a launch; logs which case applies. Never fast while an install of the
// version is unfinished.
WarmFlags decide_warm_start(const LocalLaunchConfig& config, bool force, const platform::LogSink& log);

// The scan that replaces a full install when the outputs are in place: every library with a
// path present (here or in `external_roots`), asset objects present, the asset index present.
// True when all are there, after the marker was written (its failure is returned); false with
// a line naming the first missing file, or at once while an install of the version is
// unfinished (it only asks whether the objects folder has an entry, not for every object).
LaunchResult<bool> run_warm_install_scan(const LocalLaunchConfig& config, const loaders::Version& version,
                                         std::span<const std::filesystem::path> external_roots,
                                         const platform::LogSink& log);

}  // namespace vornic::launch
