#pragma once
// Where the instances of the two other launchers the launcher lists lie: PCL2's version folders
// and Prism Launcher's instance folders.

#include <filesystem>
#include <optional>
#include <string_view>

#include "src/config/app_config.h"

namespace quenvar {

// The trimmed `pcl2_root_dir` setting, else the launcher's own root directory.
std::filesystem::path pcl2_root_dir(const AppConfig& config);
// PCL2 root / ".minecraft" / "versions"
std::filesystem::path pcl2_versions_dir(const AppConfig& config);
// PCL2 root / ".minecraft" / "PCL.ini"
std::filesystem::path pcl2_settings_file(const AppConfig& config);

// The trimmed setting when not empty (not checked), else $XDG_DATA_HOME/PrismLauncher when that
// is a directory, else none.
std::optional<std::filesystem::path> prism_root_dir(std::string_view setting);
// Prism root / "instances", or none without a root.
std::optional<std::filesystem::path> prism_instances_dir(std::string_view setting);
// The game folder inside a Prism instance folder: ".minecraft" when it exists (what current
// Prism versions create), else "minecraft".
std::filesystem::path prism_game_dir(const std::filesystem::path& instance_folder);

}  // namespace quenvar
