#include "vornic-launch/launch/install_marker.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <system_error>

#include "platform/filesystem.h"
#include "vornic-launch/launch/internal/launch_cache.h"

namespace vornic::launch {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarkerSuffix = "install-ok";
constexpr std::string_view kStartedSuffix = "install-started";

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

fs::path install_started_path(const LocalLaunchConfig& config) {
  return internal::launch_cache_path(config, kStartedSuffix);
}

}  // namespace

fs::path install_marker_path(const LocalLaunchConfig& config) {
  return internal::launch_cache_path(config, kMarkerSuffix);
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
  auto path = internal::launch_cache_file_to_write(config, kMarkerSuffix);
  if (!path) return tl::unexpected(path.error());
  auto content = install_marker_content(config);
  if (!content) return tl::unexpected(content.error());
  if (auto written = platform::write_file_atomic(*path, *content); !written) {
    return launch_fail(LaunchErrorKind::MarkerWrite, {}, written.error().message);
  }
  // After the marker, never before: a process killed in between leaves both, and the mark wins.
  // A mark that cannot be removed only costs the next launch a full check.
  std::error_code ec;
  fs::remove(install_started_path(config), ec);
  return {};
}

bool install_marker_valid(const LocalLaunchConfig& config) {
  auto path = internal::launch_cache_file(config, kMarkerSuffix);
  if (!path) return false;
  auto expected = install_marker_content(config);
  if (!expected) return false;
  auto actual = platform::read_file(*path);
  return actual && *actual == *expected;
}

LaunchResult<void> mark_install_started(const LocalLaunchConfig& config) {
  auto path = internal::launch_cache_file_to_write(config, kStartedSuffix);
  if (!path) return tl::unexpected(path.error());
  if (auto written = platform::write_file_atomic(*path, config.version_name + "\n"); !written) {
    return launch_fail(LaunchErrorKind::MarkerWrite, {}, written.error().message);
  }
  return {};
}

std::optional<fs::path> unfinished_install_mark(const LocalLaunchConfig& config) {
  fs::path mark = install_started_path(config);
  std::error_code ec;
  // Anything standing under that name counts, and so does a folder that cannot be examined.
  if (fs::symlink_status(mark, ec).type() == fs::file_type::not_found) return std::nullopt;
  return mark;
}

}  // namespace vornic::launch
