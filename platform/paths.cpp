#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vornic::platform {
namespace fs = std::filesystem;
namespace {

std::mutex executable_mutex;
std::optional<fs::path> executable_override;

// The variable's value when it is an absolute path; relative and empty values count as unset.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

Result<fs::path> xdg_dir(const char* variable, const char* fallback_below_home) {
  if (auto dir = absolute_env(variable)) return *dir;
  auto home = home_dir();
  if (!home) return home;
  return *home / fallback_below_home;
}

fs::path temp_base() { return absolute_env("TMPDIR").value_or(fs::path("/tmp")); }

}  // namespace

// The folder may live in a world-writable place another user could fill first.
Result<fs::path> ensure_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) {
    if (::chmod(dir.c_str(), 0700) != 0) {
      int err = errno;
      return fail(fmt::format("cannot set the mode of {}: {}", dir.string(), std::strerror(err)), err);
    }
  } else if (errno != EEXIST) {
    int err = errno;
    return fail(fmt::format("cannot create {}: {}", dir.string(), std::strerror(err)), err);
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    int err = errno;
    return fail(fmt::format("cannot inspect {}: {}", dir.string(), std::strerror(err)), err);
  }
  if (!S_ISDIR(st.st_mode)) {
    return fail(fmt::format("{} is not a directory", dir.string()), ENOTDIR);
  }
  if (st.st_uid != ::geteuid()) {
    return fail(fmt::format("{} belongs to another user", dir.string()), EPERM);
  }
  if ((st.st_mode & 077) != 0) {
    return fail(fmt::format("{} is open to other users (mode {:o})", dir.string(), st.st_mode & 0777),
                EPERM);
  }
  return dir;
}

Result<fs::path> executable_path() {
  {
    std::lock_guard lock(executable_mutex);
    if (executable_override) return *executable_override;
  }
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return fail(fmt::format("cannot read /proc/self/exe: {}", ec.message()), ec.value());
  }
  return path;
}

Result<fs::path> executable_dir() {
  auto path = executable_path();
  if (!path) return path;
  return path->parent_path();
}

void set_executable_path_for_testing(std::optional<fs::path> path) {
  std::lock_guard lock(executable_mutex);
  executable_override = std::move(path);
}

Result<fs::path> home_dir() {
  if (auto home = absolute_env("HOME")) return *home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int err = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != '/') {
    return fail(fmt::format("no home directory: HOME is unset and the user database has none"),
                err != 0 ? err : ENOENT);
  }
  return fs::path(entry.pw_dir);
}

Result<fs::path> data_home() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
Result<fs::path> config_home() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
Result<fs::path> cache_home() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

Result<fs::path> runtime_dir() {
  if (auto dir = absolute_env("XDG_RUNTIME_DIR")) return *dir;
  return ensure_private_dir(temp_base() / fmt::format("quenvar-runtime-{}", ::geteuid()));
}

}  // namespace vornic::platform
