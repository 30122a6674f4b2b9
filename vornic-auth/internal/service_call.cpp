#include "vornic-auth/internal/service_call.h"

#include "vornic-core/http_status.h"
#include "vornic-core/percent_encoding.h"
#include "vornic-core/secret_redaction.h"
#include "vornic-core/url_policy.h"

namespace vornic::auth::internal {

namespace {

Error from_transfer_error(const core::Error& e) {
  if (e.kind == core::ErrorKind::Cancelled) return Error{ErrorKind::Stopped, {}};
  return Error{ErrorKind::Network, e.message};
}

// The address after the request URL policy, or Network with the policy's text.
Result<std::string> checked_url(std::string_view url) {
  auto checked = core::validate_request_url(url);
  if (!checked) return fail(ErrorKind::Network, checked.error().message);
  return checked->href();
}

Result<core::HttpResponse> send_post(const MicrosoftSignInServices& services, std::string_view url, std::string body,
                                     std::string_view content_type, std::stop_token stop) {
  auto address = checked_url(url);
  if (!address) return tl::unexpected(address.error());
  const core::HttpHeader headers[] = {{"Content-Type", std::string(content_type)}};
  auto response = services.http.post(*address, std::move(body), headers, stop);
  if (!response) return tl::unexpected(from_transfer_error(response.error()));
  return std::move(*response);
}

}  // namespace

void Secrets::add(std::string value) {
  if (value.size() >= core::kShortestRedactedSecret) values_.push_back(std::move(value));
}

std::string Secrets::redact(std::string text) const { return core::redact_secrets(text, values_); }

namespace {

// application/x-www-form-urlencoded: each name and value percent-encoded on its own.
std::string form_body(std::initializer_list<FormField> fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    core::append_form_encoded(out, name);
    out.push_back('=');
    core::append_form_encoded(out, value);
  }
  return out;
}

// Printable ASCII only (0x21 to 0x7E), so the value cannot end a header or start another.
bool is_header_safe(std::string_view value) {
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

Result<core::HttpResponse> post_form(const MicrosoftSignInServices& services, std::string_view url,
                                     std::initializer_list<FormField> fields, std::stop_token stop) {
  return send_post(services, url, form_body(fields), "application/x-www-form-urlencoded", stop);
}

Result<core::HttpResponse> post_json(const MicrosoftSignInServices& services, std::string_view url,
                                     const nlohmann::ordered_json& body, std::stop_token stop) {
  return send_post(services, url, body.dump(), "application/json", stop);
}

Result<core::HttpResponse> get_with_bearer(const MicrosoftSignInServices& services, std::string_view url,
                                           std::string_view token, std::stop_token stop) {
  if (!is_header_safe(token)) {
    return fail(ErrorKind::Network, "the access token cannot be sent in a request header");
  }
  auto address = checked_url(url);
  if (!address) return tl::unexpected(address.error());
  const core::HttpHeader headers[] = {{"Authorization", "Bearer " + std::string(token)}};
  auto response = services.http.get(*address, headers, stop);
  if (!response) return tl::unexpected(from_transfer_error(response.error()));
  return std::move(*response);
}

bool is_success(const core::HttpResponse& response) { return core::is_success_status(response.status); }

}  // namespace vornic::auth::internal
