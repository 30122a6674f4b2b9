#include "tests/fakes/test_home.h"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

namespace vornic::fakes {

void use_home(const std::filesystem::path& home) {
  const std::pair<const char*, std::filesystem::path> dirs[] = {
      {"HOME", home},
      {"XDG_DATA_HOME", home / ".local/share"},
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_CACHE_HOME", home / ".cache"},
      {"XDG_RUNTIME_DIR", home / ".run"},
  };
  for (const auto& [name, dir] : dirs) {
    std::filesystem::create_directories(dir);
    ::setenv(name, dir.c_str(), 1);
  }
  ::chmod((home / ".run").c_str(), 0700);
}

}  // namespace vornic::fakes
