#include "src/config/launcher_dirs.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/paths.h"

namespace quenvar {

namespace fs = std::filesystem;

TextResult<LauncherProjectDirs> launcher_project_dirs() {
  auto cache = vornic::platform::cache_home();
  auto config = vornic::platform::config_home();
  auto data = vornic::platform::data_home();
  if (!cache || !config || !data) return text_error("Failed to create project directories");
  fs::path project = fs::path("launcher") / "minecraft";
  return LauncherProjectDirs{
      .project_path = project,
      .cache_dir = *cache / project,
      .config_dir = *config / project,
      .data_dir = *data / project,
  };
}

namespace {

TextResult<void> create_dir(const std::string& dir, const char* what) {
  std::error_code ec;
  fs::create_directories(fs::path(dir), ec);
  if (ec) return text_error(fmt::format("Failed to create {} directory {}: {}", what, dir, ec.message()));
  return {};
}

}  // namespace

TextResult<void> ensure_launcher_dirs(const LauncherPaths& paths) {
  for (const std::string* dir : {&paths.root_dir, &paths.modpacks_dir, &paths.user_data_dir}) {
    if (auto r = create_dir(*dir, "launcher"); !r) return r;
  }
  fs::path parent = fs::path(paths.config_file).parent_path();
  if (!parent.empty()) {
    if (auto r = create_dir(parent.string(), "config"); !r) return r;
  }
  return {};
}

}  // namespace quenvar
