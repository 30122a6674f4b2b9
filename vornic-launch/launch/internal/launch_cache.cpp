#include "vornic-launch/launch/internal/launch_cache.h"

#include <system_error>

#include "vornic-core/instance_folder.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/sink.h"

namespace vornic::launch::internal {
namespace fs = std::filesystem;

fs::path launch_cache_path(const loaders::LocalLaunchConfig& config, std::string_view suffix) {
  std::string name = config.version_name;
  name += '.';
  name += suffix;
  return config.game_root / core::kLaunchCacheFolderName / name;
}

std::optional<fs::path> launch_cache_file(const loaders::LocalLaunchConfig& config, std::string_view suffix) {
  if (!core::is_plain_file_name(config.version_name)) return std::nullopt;
  return launch_cache_path(config, suffix);
}

LaunchResult<fs::path> launch_cache_file_to_write(const loaders::LocalLaunchConfig& config, std::string_view suffix) {
  auto path = launch_cache_file(config, suffix);
  if (!path) return launch_fail(LaunchErrorKind::MarkerWrite, {}, "invalid version name: " + config.version_name);
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return launch_fail(LaunchErrorKind::MarkerDirCreate, {}, ec.message());
  // A launch killed while writing a marker or a mark left its temporary file here; this is the
  // one writer of the folder, so it takes those of dead processes.
  core::remove_stale_temp_files(path->parent_path());
  return *path;
}

}  // namespace vornic::launch::internal
