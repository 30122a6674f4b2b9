/*
 * Maps any name to one path component by replacing path-special characters and trimming, and
 * join_sanitized_folder appends that component to a base path.
 */
#include "src/config/folder_rules.h"

#include "src/config/internal/text.h"

namespace quenvar {

std::string sanitize_folder_name(std::string_view name) {
  std::string replaced(name);
  for (char& c : replaced) {
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  // Trimming runs after the replacement and before the dots are stripped, so "..a:b.." becomes
  // "a_b", and "..." is emptied and becomes "_unknown".
  std::string_view s = config_internal::trim(replaced);
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s.empty() ? std::string("_unknown") : std::string(s);
}

std::filesystem::path join_sanitized_folder(const std::filesystem::path& base, std::string_view name) {
  return base / sanitize_folder_name(name);
}

}  // namespace quenvar
