#pragma once
// The URL host parser: domains (through IDNA), IPv4 in all its historic spellings, IPv6, and
// the opaque hosts of non-special schemes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vornic-core/error.h"
#include "vornic-core/url.h"

namespace vornic::core::url_detail {

struct ParsedHost {
  std::string serialised;  // as it appears in the URL ("[::1]" with brackets)
  HostKind kind = HostKind::Empty;
};

// Parses a non-empty host; `is_opaque` for non-special schemes. Errors carry the parser's
// texts (kind InvalidInput).
Result<ParsedHost> parse_host(std::string_view input, bool is_opaque);

using Ipv6Address = std::array<std::uint16_t, 8>;

// The text between the brackets; nullopt when it is not an IPv6 address.
std::optional<Ipv6Address> parse_ipv6(std::string_view text);
// Lower-case hex pieces, the first longest run of two or more zero pieces written "::".
std::string serialise_ipv6(const Ipv6Address& address);

// Domain to ASCII for a percent-decoded (UTF-8) domain: ASCII labels lower-cased, others
// through IDNA; nullopt when IDNA refuses a label.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace vornic::core::url_detail
