#pragma once
// An expected digest as pack documents and callers give it, made comparable with the lower-case
// hex the hashers produce. Only this library includes it.

#include <cctype>
#include <string>
#include <string_view>

namespace vornic::packs::internal {

// `text` without surrounding white space, letters lower-cased.
inline std::string normalized_digest(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace vornic::packs::internal
