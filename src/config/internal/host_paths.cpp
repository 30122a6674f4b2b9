#include "src/config/internal/host_paths.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace quenvar::config_internal {

namespace fs = std::filesystem;

namespace {

std::mutex& seam_mutex() {
  static std::mutex m;
  return m;
}

std::optional<fs::path>& test_executable() {
  static std::optional<fs::path> path;
  return path;
}

std::optional<fs::path> xdg_dir(const char* variable, const char* fallback_below_home) {
  if (const char* value = std::getenv(variable); value && *value) {
    fs::path p(value);
    if (p.is_absolute()) return p;
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return fs::path(home) / fallback_below_home;
}

}  // namespace

std::optional<fs::path> executable_path() {
  {
    std::lock_guard lock(seam_mutex());
    if (test_executable()) return test_executable();
  }
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

void set_executable_path_for_testing(std::optional<fs::path> path) {
  std::lock_guard lock(seam_mutex());
  test_executable() = std::move(path);
}

std::optional<fs::path> data_home() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> config_home() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> cache_home() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

}  // namespace quenvar::config_internal
