#pragma once
// The launcher's one rule for addresses it downloads from or requests: a parseable absolute
// URL, no credentials, a host, https anywhere, plain http only to this machine. The rule has
// three wordings (launch download, pack download, web request); only the texts differ.

#include <string>
#include <string_view>

#include "vornic-core/error.h"
#include "vornic-core/url.h"

namespace vornic::core {

// The five texts of one wording; `invalid` holds "{e}" where the parser's message goes.
struct UrlPolicyWording {
  std::string_view invalid;
  std::string_view credentials;
  std::string_view missing_host;
  std::string_view scheme;
  std::string_view plain_http;
};

extern const UrlPolicyWording kLaunchDownloadUrlWording;  // "Launcher download URL ..."
extern const UrlPolicyWording kDownloadUrlWording;        // "Download URL ..."
extern const UrlPolicyWording kRequestUrlWording;         // "Request URL ..."

Result<Url> validate_launch_download_url(std::string_view text);
Result<Url> validate_download_url(std::string_view text);
Result<Url> validate_request_url(std::string_view text);

// Applies the rule after parsing (credentials, host, scheme, plain http) to a URL already
// parsed, such as a redirect's target resolved against the current address: every hop of a
// request under the rule must pass it. Returns the URL unchanged or the wording's text.
Result<Url> check_redirect(const Url& next, const UrlPolicyWording& wording);

// "localhost" (any ASCII case), an IPv4 address in 127.0.0.0/8, or the IPv6 address ::1.
// Nothing else counts: not 0.0.0.0, "localhost.", nor IPv4-mapped IPv6 forms.
bool is_plain_http_loopback_host(const Url& url);

}  // namespace vornic::core
