#pragma once
// Where the launcher keeps its files: under its root ("config.json", ".modpacks", "user-data",
// which the `ConfigStore` holds) and in the user's per-user folders (`LauncherProjectDirs`).

#include <filesystem>

#include "src/config/app_config.h"
#include "src/bridge/text_result.h"

namespace quenvar {

// The per-user folders under the project path "launcher/minecraft". None is created here; each
// user creates what it writes.
struct LauncherProjectDirs {
  std::filesystem::path project_path;  // "launcher/minecraft"
  std::filesystem::path cache_dir;     // $XDG_CACHE_HOME/launcher/minecraft (Java path cache)
  std::filesystem::path config_dir;    // $XDG_CONFIG_HOME/launcher/minecraft (its "jre")
  std::filesystem::path data_dir;      // $XDG_DATA_HOME/launcher/minecraft (Java runtimes)
};

// The set for the environment as it is now (asked on each call, so a changed home is seen);
// "Failed to create project directories" when a base folder is unknown.
TextResult<LauncherProjectDirs> launcher_project_dirs();

// Creates root, ".modpacks" and "user-data" (then the config file's parent), with parents;
// "Failed to create launcher directory {path}: {e}" / "Failed to create config directory ...".
TextResult<void> ensure_launcher_dirs(const LauncherPaths& paths);

}  // namespace quenvar
