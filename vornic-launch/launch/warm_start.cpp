/*
 * Decides how much of the install a launch may skip. decide_warm_start runs first: outputs in
 * place make the launch warm, and a valid install marker with no unfinished-install mark also
 * makes it fast. When a launch is warm but not fast, run_warm_install_scan checks the version's
 * libraries and assets and writes the marker once all of them are present.
 */
#include "vornic-launch/launch/warm_start.h"

#include <fmt/format.h>

#include <system_error>

#include "vornic-core/safe_path.h"
#include "vornic-launch/launch/install_marker.h"
#include "vornic-launch/loader_profile_install.h"
#include "vornic-loaders/launch_files.h"

namespace vornic::launch {
namespace fs = std::filesystem;

bool launch_outputs_ready(const LocalLaunchConfig& config) {
  // One error_code serves all the checks. A failed check simply counts as not ready, and && stops
  // at the first missing output.
  std::error_code ec;
  return fs::is_regular_file(config.game_root / (config.version_name + ".jar"), ec) &&
         fs::is_directory(config.game_root / "libraries", ec) &&
         loaders::dir_has_entries(config.game_root / "assets" / "objects") && neoforge_outputs_ready(config) &&
         forge_outputs_ready(config);
}

WarmFlags decide_warm_start(const LocalLaunchConfig& config, bool force, const platform::LogSink& log) {
  WarmFlags flags;
  flags.force = force;
  // Forcing turns off warm, and with it fast, because fast is only considered once warm holds.
  flags.warm = !force && launch_outputs_ready(config);
  if (!flags.warm) return flags;
  const bool marker_valid = install_marker_valid(config);
  // A standing unfinished-install mark also leaves a valid marker warm but not fast; that case
  // logs nothing here.
  flags.fast = marker_valid && !unfinished_install_mark(config);
  if (flags.fast) {
    log(fmt::format("[LAUNCH] fast install cache ready: {}", install_marker_path(config).string()));
  } else if (!marker_valid) {
    log(fmt::format("[LAUNCH] launch outputs ready without cache marker: {}", config.game_root.string()));
  }
  return flags;
}

LaunchResult<bool> run_warm_install_scan(const LocalLaunchConfig& config, const loaders::Version& version,
                                         std::span<const fs::path> external_roots, const platform::LogSink& log) {
  const fs::path& root = config.game_root;
  // The unfinished-install mark is checked before any file, so no other check runs while it
  // stands.
  if (auto mark = unfinished_install_mark(config)) {
    log(fmt::format("[LAUNCH] warm install check found unfinished install: {}", mark->string()));
    return false;
  }
  for (const loaders::Library& library : version.libraries) {
    // Libraries with no path are not checked. Each of the others is looked up under the root or an
    // external root, together with its size and SHA-1, and the first missing one ends the scan.
    if (!library.path) continue;
    if (!loaders::library_file_present(root, *library.path, external_roots, {library.size, library.sha1})) {
      log(fmt::format("[LAUNCH] warm install check missing library: {}/libraries/{}", root.string(), *library.path));
      return false;
    }
  }
  const fs::path objects = root / "assets" / "objects";
  if (!loaders::dir_has_entries(objects)) {
    log(fmt::format("[LAUNCH] warm install check missing assets objects: {}", objects.string()));
    return false;
  }
  if (version.assets_index) {
    const fs::path index = root / "assets" / "indexes" / (version.assets_index->id + ".json");
    std::error_code ec;
    // The index id must form a plain file name before it is trusted in a path; an id that does not
    // counts as a missing index.
    if (!core::is_plain_file_name(version.assets_index->id + ".json") || !fs::is_regular_file(index, ec)) {
      log(fmt::format("[LAUNCH] warm install check missing assets index: {}", index.string()));
      return false;
    }
  }
  log(fmt::format("[LAUNCH] skip full install check with warm launch files: {}", root.string()));
  // The marker is written only after every check has passed; a write failure comes back as an
  // error, not as false.
  if (auto written = write_install_marker(config); !written) return tl::unexpected(written.error());
  return true;
}

}  // namespace vornic::launch
