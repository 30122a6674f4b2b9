#include "platform/path_search.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vornic::platform {
namespace fs = std::filesystem;
namespace {

bool is_executable_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<fs::path> find_all_in_path(std::string_view name, std::string_view path_value) {
  std::vector<fs::path> found;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return found;
  }
  while (true) {
    std::size_t colon = path_value.find(':');
    std::string_view entry = path_value.substr(0, colon);
    // Empty, "." and relative entries all mean the current directory in a shell's search:
    // a program planted there must never be picked up.
    if (!entry.empty() && entry.front() == '/') {
      fs::path candidate = fs::path(entry) / name;
      if (is_executable_file(candidate)) found.push_back(std::move(candidate));
    }
    if (colon == std::string_view::npos) break;
    path_value.remove_prefix(colon + 1);
  }
  return found;
}

}  // namespace vornic::platform
