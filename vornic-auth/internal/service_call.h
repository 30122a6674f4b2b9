#pragma once
// One request to a sign-in service and the reading of its answer, with the failure rules every
// step shares: no answer -> Network; a 2xx body that is not the expected record -> Network;
// another status -> InvalidResponse with the body (callers may read it otherwise).

#include <initializer_list>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornic-auth/error.h"
#include "vornic-auth/microsoft.h"
#include "vornic-core/http_client.h"
#include "vornic-core/json.h"
#include "vornic-core/text.h"

namespace vornic::auth::internal {

// Values that must never appear in an error text: the client id, the device code, the tokens.
class Secrets {
 public:
  void add(std::string value);
  // `text` with every known secret, in each form a server may write it, replaced by "********"
  // (core::redact_secrets).
  std::string redact(std::string text) const;

 private:
  std::vector<std::string> values_;
};

using FormField = std::pair<std::string_view, std::string_view>;

Result<core::HttpResponse> post_form(const MicrosoftSignInServices& services, std::string_view url,
                                     std::initializer_list<FormField> fields, std::stop_token stop);
Result<core::HttpResponse> post_json(const MicrosoftSignInServices& services, std::string_view url,
                                     const nlohmann::ordered_json& body, std::stop_token stop);
// GET with "Authorization: Bearer {token}"; a token that is not header-safe fails with Network.
Result<core::HttpResponse> get_with_bearer(const MicrosoftSignInServices& services, std::string_view url,
                                           std::string_view token, std::stop_token stop);

bool is_success(const core::HttpResponse& response);

// The body read as T; a body that is not T fails with Network and the reader's text.
template <class T>
Result<T> read_body(const core::HttpResponse& response) {
  auto decoded = core::json::decode_text<T>(response.body);
  if (!decoded) return fail(ErrorKind::Network, decoded.error().message);
  return std::move(*decoded);
}

// A 2xx body read as T, else InvalidResponse with the whole body: the sign-in cuts it to its first
// kQuotedBodyLimit bytes only after the secrets are redacted, so a cut never leaves part of one.
template <class T>
Result<T> read_success(const core::HttpResponse& response) {
  if (!is_success(response)) return fail(ErrorKind::InvalidResponse, response.body);
  return read_body<T>(response);
}

}  // namespace vornic::auth::internal
