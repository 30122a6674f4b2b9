#include "vornic-core/safe_path.h"

#include <string>
#include <vector>

namespace vornic::core {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Splits at "/" and backslash alike, keeping empty pieces.
std::vector<std::string_view> split_components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || is_separator(name[i])) {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Lexical normal form: the root kept, "." dropped, ".." removes the last normal component kept.
std::vector<std::filesystem::path> normal_components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> kept;
  std::size_t fixed = 0;  // root name and root directory, which ".." never removes
  for (const auto& part : path) {
    if (kept.size() == fixed && fixed < 2 &&
        ((part == path.root_name() && path.has_root_name()) ||
         (part == path.root_directory() && path.has_root_directory()))) {
      kept.push_back(part);
      ++fixed;
      continue;
    }
    if (part.empty() || part == ".") continue;  // empty: a trailing separator
    if (part == "..") {
      if (kept.size() > fixed) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  return kept;
}

}  // namespace

Result<std::filesystem::path> safe_relative_path(std::string_view name) {
  const bool unsafe = name.find(':') != std::string_view::npos ||
                      name.find('\0') != std::string_view::npos ||
                      (!name.empty() && is_separator(name.front()));
  if (unsafe) return fail(ErrorKind::InvalidInput, "Archive path is not safe: " + std::string(name));
  std::filesystem::path result;
  for (std::string_view part : split_components(name)) {
    if (part == "..") {
      return fail(ErrorKind::InvalidInput, "Archive path is not safe: " + std::string(name));
    }
    if (part.empty() || part == ".") continue;
    result /= std::filesystem::path(std::string(part));
  }
  if (result.empty()) return fail(ErrorKind::InvalidInput, "Archive path is empty: " + std::string(name));
  return result;
}

bool path_stays_within(const std::filesystem::path& target, const std::filesystem::path& base) {
  const auto t = normal_components(target);
  const auto b = normal_components(base);
  if (b.size() > t.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (t[i] != b[i]) return false;
  }
  return true;
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

}  // namespace vornic::core
