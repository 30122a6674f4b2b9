#pragma once
// The warm start: whether a launch finds its outputs in place (warm), so the loader installer
// and the library pre-download are left out, and whether the install marker also matches (fast),
// so the install stage is left out too; and the cheaper scan that replaces a full install when
// the outputs are in place but the marker does not match. While an install of the version is
// unfinished (its mark stands, install_marker.h), neither the marker nor the scan lets a launch
// skip the install.

#include <filesystem>
#include <span>

#include "platform/log_sink.h"
#include "vornic-launch/launch/launch_error.h"
#include "vornic-loaders/local_launch_config.h"
#include "vornic-loaders/version.h"

namespace vornic::launch {

using loaders::LocalLaunchConfig;

// "{version_name}.jar" is a file, "libraries" a folder, "assets/objects" has entries, and the
// NeoForge and Forge installer outputs are ready (always, for other loaders); in that order.
bool launch_outputs_ready(const LocalLaunchConfig& config);

struct WarmFlags {
  bool force = false;  // the cache is switched off
  bool warm = false;   // the launch outputs are in place
  bool fast = false;   // warm and the marker matches: nothing to examine or install
};

// The early decision of a launch. Never fast while an install of the version is unfinished.
// Logs which case applies: the fast line, or the line that the outputs are ready without a
// marker when the marker is missing or does not match; none when the marker matches but an
// unfinished install's mark stands (the warm install scan names that mark).
WarmFlags decide_warm_start(const LocalLaunchConfig& config, bool force, const platform::LogSink& log);

// The scan that replaces a full install when the outputs are in place: every library with a
// path present (here or in `external_roots`), asset objects present, the asset index present.
// True when all are there, after the marker was written (its failure is returned); false with
// a line naming the first missing file, or at once, with a line naming the mark, while an
// install of the version is unfinished (it only asks whether the objects folder has an entry,
// not for every object).
LaunchResult<bool> run_warm_install_scan(const LocalLaunchConfig& config, const loaders::Version& version,
                                         std::span<const std::filesystem::path> external_roots,
                                         const platform::LogSink& log);

}  // namespace vornic::launch
