#pragma once
// Where the launcher keeps its files: beside the executable ("config.json", ".modpacks",
// "user-data") and in the user's per-user folders (`LauncherProjectDirs`).

#include <filesystem>

#include "src/config/app_config.h"
#include "src/config/text_result.h"

namespace quenvar {

// The per-user folders under the project path "launcher/minecraft", built once per process.
// None is created here; each user creates what it writes.
struct LauncherProjectDirs {
  std::filesystem::path project_path;  // "launcher/minecraft"
  std::filesystem::path cache_dir;     // $XDG_CACHE_HOME/launcher/minecraft (Java path cache)
  std::filesystem::path config_dir;    // $XDG_CONFIG_HOME/launcher/minecraft (its "jre")
  std::filesystem::path data_dir;      // $XDG_DATA_HOME/launcher/minecraft (Java runtimes)
};

// The process-wide set; "Failed to create project directories" when a base folder is unknown
// (the first outcome is kept for the life of the process).
TextResult<LauncherProjectDirs> launcher_project_dirs();

// launcher root / "config.json", or "无法获取启动器所在目录".
TextResult<std::filesystem::path> config_file_path();

// Creates root, ".modpacks" and "user-data" (then the config file's parent), with parents;
// "Failed to create launcher directory {path}: {e}" / "Failed to create config directory ...".
TextResult<void> ensure_launcher_dirs(const LauncherPaths& paths);

}  // namespace quenvar
