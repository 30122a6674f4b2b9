/*
 * Text helpers for trimming, splitting and case folding over string views, in two kinds. The ASCII
 * helpers work byte by byte. The Unicode helpers decode UTF-8 with decode_front and test each code
 * point with is_white_space. Functions that return views point into the caller's text, so that
 * text must outlive the results. A malformed byte is read alone as U+FFFD, which never counts as
 * white space, so it is kept rather than trimmed.
 */
#include "vornic-core/text.h"

namespace vornic::core {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `text[0]`; `length` receives its byte count (1 for a byte
// that does not start a well-formed sequence, which is then never white space).
char32_t decode_front(std::string_view text, std::size_t& length) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = b(0);
  length = 1;
  if (b0 < 0x80) return b0;
  // The lead byte gives the length. For E2 80 A8, n is 3 and the mask 0x7F >> 3 keeps 0x02.
  // Shifting in 0x00 gives 0x80, and shifting in 0x28 gives 0x2028. A stray continuation byte
  // gives n of 0.
  std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || text.size() < n) return 0xFFFD;
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b(i) & 0x3F);
  }
  length = n;
  return c;
}

constexpr std::string_view kBlank = " \t\r\n\v\f";

}  // namespace

bool is_ascii_blank(char c) { return c != '\0' && kBlank.find(c) != std::string_view::npos; }

std::string_view trim_ascii(std::string_view text VORNIC_LIFETIMEBOUND) {
  const std::size_t first = text.find_first_not_of(kBlank);
  // An empty or all-blank text gives an empty view. Otherwise " ab\n" gives "ab", with first at 1
  // and last at 2.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::string trimmed_ascii(std::string_view text) { return std::string(trim_ascii(text)); }

std::string_view trim_unicode(std::string_view text VORNIC_LIFETIMEBOUND) {
  while (!text.empty()) {
    std::size_t n = 0;
    if (!is_white_space(decode_front(text, n))) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // Backs up over at most three continuation bytes to find the last character's lead byte. If
    // decoding from there does not end exactly at the end of the text, the tail is malformed and
    // trimming stops.
    std::size_t start = text.size() - 1;  // back up to the lead byte of the last character
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) {
      --start;
    }
    std::size_t n = 0;
    char32_t c = decode_front(text.substr(start), n);
    if (start + n != text.size() || !is_white_space(c)) break;
    text.remove_suffix(n);
  }
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A trailing '\r' is dropped so CRLF text splits like LF, and a final newline adds no empty
    // line. "a\r\nb\n" gives "a" and "b", and an empty text gives no lines.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    // Unlike split_lines, this keeps empty pieces: ",a," gives "", "a" and "", and an empty text
    // gives one empty piece.
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text VORNIC_LIFETIMEBOUND) {
  std::vector<std::string_view> items;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 0;
    // start marks the first byte of the current item and is npos between items. Runs of white
    // space therefore produce no empty items.
    const bool white = is_white_space(decode_front(text.substr(i), n));
    if (white && start != std::string_view::npos) {
      items.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  if (start != std::string_view::npos) items.push_back(text.substr(start));
  return items;
}

std::string_view leading_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace vornic::core
