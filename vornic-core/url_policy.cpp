// The download and request URL rule and its three wordings.

#include "vornic-core/url_policy.h"

#include <cstdint>

namespace vornic::core {

const UrlPolicyWording kLaunchDownloadUrlWording{
    "Invalid launcher download URL: {e}",
    "Launcher download URL must not include credentials",
    "Launcher download URL must include a host",
    "Launcher download URL must use http or https",
    "Plain HTTP launcher downloads are only allowed for localhost",
};

const UrlPolicyWording kDownloadUrlWording{
    "Invalid download URL: {e}",
    "Download URL must not include credentials",
    "Download URL must include a host",
    "Download URL must use http or https",
    "Plain HTTP downloads are only allowed for localhost",
};

const UrlPolicyWording kRequestUrlWording{
    "Invalid request URL: {e}",
    "Request URL must not include credentials",
    "Request URL must include a host",
    "Request URL must use http or https",
    "Plain HTTP requests are only allowed for localhost",
};

namespace {

// Decodes the UTF-8 character starting at `i`; sets `length` (1 for a stray byte).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
  auto b = static_cast<unsigned char>(s[i]);
  length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (length == 1 || i + length > s.size()) {
    length = 1;
    return b;
  }
  char32_t cp = b & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Trims Unicode White_Space from both ends.
std::string_view trim(std::string_view s) {
  std::size_t length = 0;
  while (!s.empty() && is_white_space(decode_at(s, 0, length))) s.remove_prefix(length);
  while (!s.empty()) {
    std::size_t start = s.size() - 1;  // back up to the lead byte of the last character
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
           s.size() - start < 4) {
      --start;
    }
    char32_t c = decode_at(s, start, length);
    if (start + length != s.size() || !is_white_space(c)) break;
    s.remove_suffix(length);
  }
  return s;
}

tl::unexpected<Error> refuse(std::string_view text) {
  return fail(ErrorKind::Policy, std::string(text));
}

}  // namespace

bool is_plain_http_loopback_host(const Url& url) {
  switch (url.host_kind()) {
    case HostKind::Domain:
      return url.host() == "localhost";  // the parser lower-cases domains
    case HostKind::Ipv4:
      return url.host().starts_with("127.");
    case HostKind::Ipv6:
      return url.host() == "[::1]";
    default:
      return false;
  }
}

Result<Url> check_redirect(const Url& next, const UrlPolicyWording& wording) {
  if (!next.username().empty() || !next.password().empty()) return refuse(wording.credentials);
  if (next.host().empty()) return refuse(wording.missing_host);
  if (next.scheme() == "https") return next;
  if (next.scheme() != "http") return refuse(wording.scheme);
  if (!is_plain_http_loopback_host(next)) return refuse(wording.plain_http);
  return next;
}

Result<Url> validate_url(std::string_view text, const UrlPolicyWording& wording) {
  auto url = parse_url(trim(text));
  if (!url) {
    std::string message(wording.invalid);
    if (auto at = message.find("{e}"); at != std::string::npos) {
      message.replace(at, 3, url.error().message);
    }
    return refuse(message);
  }
  return check_redirect(*url, wording);
}

Result<Url> validate_launch_download_url(std::string_view text) {
  return validate_url(text, kLaunchDownloadUrlWording);
}

Result<Url> validate_download_url(std::string_view text) {
  return validate_url(text, kDownloadUrlWording);
}

Result<Url> validate_request_url(std::string_view text) {
  return validate_url(text, kRequestUrlWording);
}

}  // namespace vornic::core
