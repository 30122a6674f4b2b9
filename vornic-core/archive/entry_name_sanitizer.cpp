/*
 * Cleans one piece of an entry name in a fixed order. It removes the listed ASCII characters, then
 * control characters, and gives empty for a piece of dots only or a reserved device name. What is
 * left has trailing dots and blanks trimmed and is cut to 255 bytes.
 */
#include "vornic-core/archive/entry_name_sanitizer.h"

#include <array>

#include "vornic-core/text.h"

namespace vornic::core {
namespace {

// All of these are ASCII, so dropping them byte by byte never splits a UTF-8 sequence.
constexpr std::string_view kRemovedChars = "/?<>\\:*|\"";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_reserved_device_name(std::string_view piece) {
  // With no dot, find gives npos and the stem is the whole piece. For example, "Com1.txt" gives
  // the stem "com1", which is reserved.
  const std::size_t dot = piece.find('.');
  const std::string_view stem = piece.substr(0, dot);
  std::string lower;
  for (char c : stem) lower.push_back(ascii_lower(c));
  constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  for (std::string_view name : kPlain) {
    if (lower == name) return true;
  }
  // Exactly four characters are needed, so "com10" or "lpt" alone is not reserved.
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) &&
         lower[3] >= '0' && lower[3] <= '9';
}

// Drops U+0000-U+001F and, as two-byte UTF-8 sequences C2 80..C2 9F, U+0080-U+009F.
std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20) continue;
    // A lone C2 as the last byte is kept.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::string sanitize_entry_name_piece(std::string_view piece) {
  std::string kept;
  for (char c : piece) {
    if (kRemovedChars.find(c) == std::string_view::npos) kept.push_back(c);
  }
  std::string out = without_controls(kept);
  if (out.find_first_not_of('.') == std::string::npos) return {};
  if (is_reserved_device_name(out)) return {};
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  constexpr std::size_t kMaxBytes = 255;
  // Cut before the character that straddles the limit.
  return std::string(leading_text(out, kMaxBytes));
}

}  // namespace vornic::core
