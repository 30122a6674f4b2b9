#include "src/config/other_launchers.h"

#include <string>

#include "src/config/internal/fs.h"
#include "platform/paths.h"
#include "src/config/internal/text.h"

namespace quenvar {

namespace fs = std::filesystem;

fs::path pcl2_root_dir(const AppConfig& config) {
  std::string_view setting = config_internal::trim(config.launcher.pcl2_root_dir);
  if (!setting.empty()) return fs::path(std::string(setting));
  return fs::path(config.paths.root_dir);
}

fs::path pcl2_versions_dir(const AppConfig& config) {
  return pcl2_root_dir(config) / ".minecraft" / "versions";
}

fs::path pcl2_settings_file(const AppConfig& config) {
  return pcl2_root_dir(config) / ".minecraft" / "PCL.ini";
}

std::optional<fs::path> prism_root_dir(std::string_view setting) {
  std::string_view trimmed = config_internal::trim(setting);
  if (!trimmed.empty()) return fs::path(std::string(trimmed));
  auto data = vornic::platform::data_home();
  if (!data) return std::nullopt;
  fs::path standard = *data / "PrismLauncher";
  if (config_internal::is_dir(standard)) return standard;
  return std::nullopt;
}

std::optional<fs::path> prism_instances_dir(std::string_view setting) {
  auto root = prism_root_dir(setting);
  if (!root) return std::nullopt;
  return *root / "instances";
}

fs::path prism_game_dir(const fs::path& instance_folder) {
  fs::path dotted = instance_folder / ".minecraft";
  if (config_internal::exists(dotted)) return dotted;
  return instance_folder / "minecraft";
}

}  // namespace quenvar
