// The download and request URL rule and its three wordings.

#include "vornic-core/text.h"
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

namespace {

// Trims Unicode white space, parses the rest as an absolute URL and applies the rule; the
// first failing check decides the Policy error's text. Never touches the network. The
// returned URL (normalised) is what the request must use.
Result<Url> validate_url(std::string_view text, const UrlPolicyWording& wording) {
  auto url = parse_url(trim_unicode(text));
  if (!url) {
    std::string message(wording.invalid);
    if (auto at = message.find("{e}"); at != std::string::npos) {
      message.replace(at, 3, url.error().message);
    }
    return refuse(message);
  }
  return check_redirect(*url, wording);
}

}  // namespace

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
