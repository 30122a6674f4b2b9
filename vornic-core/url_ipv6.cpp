// IPv6 addresses in URLs: "::" compression and a trailing dotted IPv4 part on input, the
// canonical compressed form on output.

#include <fmt/format.h>

#include "vornic-core/internal/url_host.h"
#include "vornic-core/hex.h"

namespace vornic::core::url_detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the dotted IPv4 tail into two pieces; `i` points at its first character.
bool parse_embedded_ipv4(std::string_view text, std::size_t i, Ipv6Address& address,
                         int& piece) {
  if (piece > 6) return false;
  int numbers_seen = 0;
  while (i < text.size()) {
    if (numbers_seen > 0) {
      if (text[i] != '.' || numbers_seen >= 4) return false;
      ++i;
    }
    if (i >= text.size() || !is_digit(text[i])) return false;
    int value = -1;
    while (i < text.size() && is_digit(text[i])) {
      int n = text[i] - '0';
      if (value == 0) return false;  // no leading zeros
      value = value < 0 ? n : value * 10 + n;
      if (value > 255) return false;
      ++i;
    }
    address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + value);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece;
  }
  return numbers_seen == 4;
}

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
  Ipv6Address address{};
  int piece = 0;
  int compress = -1;
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    i = 2;
    compress = ++piece;
  }
  while (i < text.size()) {
    if (piece == 8) return std::nullopt;
    if (text[i] == ':') {
      if (compress >= 0) return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && hex_digit_value(at(i)) >= 0) {
      value = value * 0x10 + hex_digit_value(at(i));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      if (length == 0) return std::nullopt;
      if (!parse_embedded_ipv4(text, i - length, address, piece)) return std::nullopt;
      break;
    }
    if (at(i) == ':') {
      ++i;
      if (i >= text.size()) return std::nullopt;
    } else if (i < text.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress >= 0) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialise_ipv6(const Ipv6Address& address) {
  int best_start = -1, best_len = 1;  // runs of one zero are not compressed
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out;
}

}  // namespace vornic::core::url_detail
