#include "src/config/launcher_root.h"

#include <unistd.h>

#include "src/config/internal/fs.h"

namespace quenvar {

namespace fs = std::filesystem;

std::optional<fs::path> choose_launcher_root(const LauncherRootInputs& in) {
  const fs::path& dir = in.executable_dir;
  if (dir.filename() != "bin") {
    if (config_internal::exists(dir / "config.json") || config_internal::exists(dir / ".modpacks")) return dir;
    if (in.is_writable(dir)) return dir;
  }
  if (!in.data_home) return std::nullopt;
  return *in.data_home / "quenvar";
}

std::optional<fs::path> running_launcher_root(const std::optional<fs::path>& executable,
                                              const std::optional<fs::path>& data_home,
                                              const std::optional<fs::path>& current_dir) {
  if (executable && executable->has_parent_path()) {
    return choose_launcher_root(LauncherRootInputs{executable->parent_path(), is_writable_dir, data_home});
  }
  return current_dir;
}

bool is_writable_dir(const fs::path& dir) { return ::access(dir.c_str(), W_OK) == 0; }

}  // namespace quenvar
