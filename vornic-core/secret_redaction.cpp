#include "vornic-core/secret_redaction.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "vornic-core/hex.h"

namespace vornic::core {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of the `digits` hex digits at `at`, when they are all there.
std::optional<unsigned> hex_at(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int v = hex_digit_value(text[at + i]);
    if (v < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(v);
  }
  return value;
}

bool same_letter(unsigned written, char wanted) {
  return written < 0x100 && lower(static_cast<char>(written)) == lower(wanted);
}

// How many bytes of `text` from `at` write the byte `wanted`, or 0 when none do.
std::size_t match_byte(std::string_view text, std::size_t at, char wanted) {
  const char c = text[at];
  if (lower(c) == lower(wanted)) return 1;
  if (c == '+' && wanted == ' ') return 1;
  if (c == '%') {
    if (auto v = hex_at(text, at + 1, 2); v && same_letter(*v, wanted)) return 3;
    return 0;
  }
  if (c == '\\' && at + 1 < text.size()) {
    const char next = text[at + 1];
    if ((next == '/' || next == '"' || next == '\\') && next == wanted) return 2;
    if (next == 'u') {
      if (auto v = hex_at(text, at + 2, 4); v && same_letter(*v, wanted)) return 6;
    }
  }
  return 0;
}

// The length of the written form of `secret` at `at`, or 0.
std::size_t match_secret(std::string_view text, std::size_t at, std::string_view secret) {
  std::size_t pos = at;
  for (char wanted : secret) {
    if (pos >= text.size()) return 0;
    const std::size_t used = match_byte(text, pos, wanted);
    if (used == 0) return 0;
    pos += used;
  }
  return pos - at;
}

}  // namespace

std::string redact_secrets(std::string_view text, std::span<const std::string> secrets) {
  std::vector<std::string_view> longest_first;
  for (const std::string& s : secrets) {
    if (s.size() >= kShortestRedactedSecret) longest_first.push_back(s);
  }
  std::stable_sort(longest_first.begin(), longest_first.end(),
                   [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  if (longest_first.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t matched = 0;
    for (std::string_view secret : longest_first) {
      if ((matched = match_secret(text, at, secret)) != 0) break;
    }
    if (matched != 0) {
      out += kRedactedSecret;
      at += matched;
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}

}  // namespace vornic::core
