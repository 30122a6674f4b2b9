// The URL host parser: IPv6 in brackets, opaque hosts, domains through IDNA, and IPv4 in the
// decimal, octal and hex spellings browsers have always accepted.

#include <array>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "vornic-core/internal/url_host.h"
#include "vornic-core/internal/url_text.h"
#include "vornic-core/hex.h"
#include "vornic-core/percent_encoding.h"

namespace vornic::core::url_detail {
namespace {

constexpr std::uint64_t kTooBig = std::uint64_t{1} << 40;  // any value past 2^32 is refused

tl::unexpected<Error> host_error(std::string_view text) {
  return fail(ErrorKind::InvalidInput, std::string(text));
}

bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

int digit_value(char c, int radix) {
  const int v = hex_digit_value(c);
  return v < radix ? v : -1;
}

// One dot-separated part of an IPv4 address: decimal, "0x" hex or "0" octal. Values past
// 2^32 saturate, which is enough to refuse them.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int d = digit_value(c, radix);
    if (d < 0) return std::nullopt;
    value = value >= kTooBig ? kTooBig : value * radix + d;
  }
  return value;
}

// A domain whose last label reads as a number is an IPv4 address (or an invalid one).
bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    if (domain.size() == 1) return false;
    domain.remove_suffix(1);
  }
  std::string_view last = domain.substr(domain.rfind('.') + 1);  // npos + 1 == 0
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::uint32_t> parse_ipv4(std::string_view text) {
  if (!text.empty() && text.back() == '.' && text.size() > 1) text.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  for (;;) {
    std::size_t dot = text.find('.');
    if (count == 4) return host_error(kInvalidIpv4);
    auto n = parse_ipv4_number(text.substr(0, dot));
    if (!n) return host_error(kInvalidIpv4);
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return host_error(kInvalidIpv4);
  }
  std::uint64_t last = numbers[count - 1];
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return host_error(kInvalidIpv4);
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialise_ipv4(std::uint32_t a) {
  return fmt::format("{}.{}.{}.{}", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

Result<ParsedHost> parse_domain(std::string_view input) {
  std::string domain = percent_decode(input);
  std::optional<std::string> ascii = domain_to_ascii(domain);
  if (!ascii || ascii->empty()) return host_error(kIdnaError);
  for (char c : *ascii) {
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) {
      return host_error(kInvalidDomainCharacter);
    }
  }
  if (ends_in_a_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return tl::unexpected(v4.error());
    return ParsedHost{serialise_ipv4(*v4), HostKind::Ipv4};
  }
  return ParsedHost{std::move(*ascii), HostKind::Domain};
}

Result<ParsedHost> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_char(static_cast<unsigned char>(c))) {
      return host_error(kInvalidDomainCharacter);
    }
  }
  std::string out;
  percent_encode_append(out, input, EncodeSet::C0Control);
  return ParsedHost{std::move(out), HostKind::Opaque};
}

}  // namespace

Result<ParsedHost> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return host_error(kInvalidIpv6);
    auto pieces = parse_ipv6(input.substr(1, input.size() - 2));
    if (!pieces) return host_error(kInvalidIpv6);
    return ParsedHost{"[" + serialise_ipv6(*pieces) + "]", HostKind::Ipv6};
  }
  if (is_opaque) return parse_opaque_host(input);
  return parse_domain(input);
}

}  // namespace vornic::core::url_detail
