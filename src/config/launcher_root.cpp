#include "src/config/launcher_root.h"

#include <unistd.h>

namespace quenvar {

namespace fs = std::filesystem;

namespace {

// Whether the process may create files in `dir` (access(2) with W_OK).
bool is_writable_dir(const fs::path& dir) { return ::access(dir.c_str(), W_OK) == 0; }

}  // namespace

std::optional<fs::path> choose_launcher_root(const LauncherRootInputs& in) {
  const fs::path& dir = in.executable_dir;
  // Files already there do not make a folder the root: a config.json left by another user (or
  // shipped in a package) in a folder this user cannot write would fail every save.
  if (dir.filename() != "bin" && in.is_writable(dir)) return dir;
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

}  // namespace quenvar
