#pragma once
// Stand-in for vornic-core/safe_path.h until the extraction layer lands.

#include <filesystem>
#include <string_view>

#include "vornic-core/error.h"

namespace vornic::core {

inline Result<std::filesystem::path> safe_relative_path(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos || text.find(':') != std::string_view::npos ||
      text.front() == '/' || text.front() == '\\') {
    return fail(ErrorKind::InvalidInput, "unsafe path");
  }
  std::filesystem::path out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (part == "..") return fail(ErrorKind::InvalidInput, "unsafe path");
    if (!part.empty() && part != ".") out /= std::string(part);
    start = end + 1;
  }
  if (out.empty()) return fail(ErrorKind::InvalidInput, "unsafe path");
  return out;
}

}  // namespace vornic::core
