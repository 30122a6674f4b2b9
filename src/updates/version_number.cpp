/*
 * Turns version texts into lists of numbers and compares two such lists position by position.
 */
#include "src/updates/version_number.h"

#include <algorithm>
#include <charconv>

#include "vornic-core/text.h"

namespace quenvar::updates {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// For example "v20.04-rc1" gives 20, 4, 1: separators and letters are skipped, and leading zeros
// vanish in the number.
std::vector<std::uint64_t> parse_version_numbers(std::string_view text) {
  text = vornic::core::trim_ascii(text);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  std::vector<std::uint64_t> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_digit(text[end])) ++end;
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + end, value);
    numbers.push_back(ec == std::errc() ? value : 0);
    i = end;
  }
  return numbers;
}

bool is_newer_version(std::string_view latest, std::string_view current) {
  auto a = parse_version_numbers(latest);
  auto b = parse_version_numbers(current);
  // Shorter lists are padded with zeros, so "1.2" and "1.2.0" compare equal and give false. "1.10"
  // is newer than "1.9" since 10 > 9.
  std::size_t n = std::max({a.size(), b.size(), std::size_t{1}});
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t x = i < a.size() ? a[i] : 0;
    std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return y < x;
  }
  return false;
}

}  // namespace quenvar::updates
