#include "vornic-core/safe_path.h"
#include "vornic-launch/launch/install_marker.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <system_error>

#include "platform/filesystem.h"
#include "vornic-launch/loader_profile_install.h"
#include "vornic-loaders/launch_files.h"

namespace vornic::launch {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

fs::path install_marker_path(const LocalLaunchConfig& config) {
  return config.game_root / ".launcher-cache" / (config.version_name + ".install-ok");
}

LaunchResult<std::string> install_marker_content(const LocalLaunchConfig& config) {
  struct stat st {};
  if (::stat(config.version_json_path.c_str(), &st) != 0) {
    return launch_fail(LaunchErrorKind::MarkerMetadataState, {}, errno_text(errno));
  }
  const long long ms = static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return fmt::format("schema={}\nversion={}\nmetadata_len={}\nmetadata_modified_ms={}\nloader={}\n"
                     "loader_version={}\nmc={}\n",
                     kInstallMarkerSchema, config.version_name, static_cast<unsigned long long>(st.st_size),
                     ms < 0 ? 0 : ms, loaders::loader_name(config.loader), config.loader_version,
                     config.game_version);
}

LaunchResult<void> write_install_marker(const LocalLaunchConfig& config) {
  const fs::path path = install_marker_path(config);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return launch_fail(LaunchErrorKind::MarkerDirCreate, {}, ec.message());
  auto content = install_marker_content(config);
  if (!content) return tl::unexpected(content.error());
  // The version name is the file's name; one that could climb out of the folder is not written.
  if (!core::is_plain_file_name(config.version_name)) {
    return launch_fail(LaunchErrorKind::MarkerWrite, {}, "invalid version name: " + config.version_name);
  }
  if (auto written = platform::write_file_atomic(path, *content); !written) {
    return launch_fail(LaunchErrorKind::MarkerWrite, {}, written.error().message);
  }
  // After the marker, never before: a process killed in between leaves both, and the mark wins.
  // A mark that cannot be removed only costs the next launch a full check.
  fs::remove(install_started_path(config), ec);
  return {};
}

fs::path install_started_path(const LocalLaunchConfig& config) {
  return config.game_root / ".launcher-cache" / (config.version_name + ".install-started");
}

LaunchResult<void> mark_install_started(const LocalLaunchConfig& config) {
  if (!core::is_plain_file_name(config.version_name)) {
    return launch_fail(LaunchErrorKind::MarkerWrite, {}, "invalid version name: " + config.version_name);
  }
  const fs::path path = install_started_path(config);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return launch_fail(LaunchErrorKind::MarkerDirCreate, {}, ec.message());
  if (auto written = platform::write_file_atomic(path, config.version_name + "\n"); !written) {
    return launch_fail(LaunchErrorKind::MarkerWrite, {}, written.error().message);
  }
  return {};
}

bool install_unfinished(const LocalLaunchConfig& config) {
  std::error_code ec;
  // Anything standing under that name counts, and so does a folder that cannot be examined.
  return fs::symlink_status(install_started_path(config), ec).type() != fs::file_type::not_found;
}

bool install_marker_valid(const LocalLaunchConfig& config) {
  if (!core::is_plain_file_name(config.version_name)) return false;
  auto expected = install_marker_content(config);
  if (!expected) return false;
  auto actual = platform::read_file(install_marker_path(config));
  return actual && *actual == *expected;
}

bool dir_has_entries(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  return !ec && it != fs::directory_iterator();
}

bool launch_outputs_ready(const LocalLaunchConfig& config) {
  std::error_code ec;
  return fs::is_regular_file(config.game_root / (config.version_name + ".jar"), ec) &&
         fs::is_directory(config.game_root / "libraries", ec) && dir_has_entries(config.game_root / "assets" / "objects") &&
         neoforge_outputs_ready(config) && forge_outputs_ready(config);
}

WarmFlags decide_warm_start(const LocalLaunchConfig& config, bool force, const platform::LogSink& log) {
  WarmFlags flags;
  flags.force = force;
  flags.warm = !force && launch_outputs_ready(config);
  flags.fast = flags.warm && install_marker_valid(config) && !install_unfinished(config);
  if (flags.fast) {
    log(fmt::format("[LAUNCH] fast install cache ready: {}", install_marker_path(config).string()));
  } else if (flags.warm) {
    log(fmt::format("[LAUNCH] launch outputs ready without cache marker: {}", config.game_root.string()));
  }
  return flags;
}

LaunchResult<bool> run_warm_install_scan(const LocalLaunchConfig& config, const loaders::Version& version,
                                         std::span<const fs::path> external_roots, const platform::LogSink& log) {
  const fs::path& root = config.game_root;
  if (install_unfinished(config)) {
    log(fmt::format("[LAUNCH] warm install check found unfinished install: {}", install_started_path(config).string()));
    return false;
  }
  for (const loaders::Library& library : version.libraries) {
    if (!library.path) continue;
    if (!loaders::library_file_present(root, *library.path, external_roots, {library.size, library.sha1})) {
      log(fmt::format("[LAUNCH] warm install check missing library: {}/libraries/{}", root.string(), *library.path));
      return false;
    }
  }
  const fs::path objects = root / "assets" / "objects";
  if (!dir_has_entries(objects)) {
    log(fmt::format("[LAUNCH] warm install check missing assets objects: {}", objects.string()));
    return false;
  }
  if (version.assets_index) {
    const fs::path index = root / "assets" / "indexes" / (version.assets_index->id + ".json");
    std::error_code ec;
    if (!core::is_plain_file_name(version.assets_index->id + ".json") || !fs::is_regular_file(index, ec)) {
      log(fmt::format("[LAUNCH] warm install check missing assets index: {}", index.string()));
      return false;
    }
  }
  log(fmt::format("[LAUNCH] skip full install check with warm launch files: {}", root.string()));
  if (auto written = write_install_marker(config); !written) return tl::unexpected(written.error());
  return true;
}

}  // namespace vornic::launch
