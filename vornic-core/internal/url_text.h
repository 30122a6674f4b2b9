#pragma once
// The URL parser's fixed failure texts and its percent-encoding, shared by the parser's files.

#include <string>
#include <string_view>

#include "vornic-core/percent_encoding.h"

namespace vornic::core::url_detail {

inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kIdnaError = "invalid international domain name";
inline constexpr std::string_view kInvalidPort = "invalid port number";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
inline constexpr std::string_view kRelativeWithoutBase = "relative URL without a base";
inline constexpr std::string_view kRelativeWithOpaqueBase =
    "relative URL with a cannot-be-a-base base";
inline constexpr std::string_view kTooLong = "URLs more than 4 GB are not supported";

// The standard's percent-encode sets; each one contains the ones above it.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(unsigned char c, EncodeSet set);
// Appends `bytes` to `out`, each byte of the set written as %XX (upper-case hex). Bytes of
// non-ASCII characters are always in the set, so UTF-8 input comes out encoded per byte.
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set);
using core::percent_decode;

}  // namespace vornic::core::url_detail
