#pragma once
// A loopback stand-in for the four services of a Microsoft sign-in: the identity platform's
// device-code and token endpoints, Xbox Live user authentication, XSTS, and the game's account
// services (login with Xbox, profile). Every route starts with a successful answer; tests
// replace the answers of the step they are about. Answers carry every field the real services
// send (tests/fixtures/SOURCES.md says where each shape comes from), so a reader that trips on
// a field it does not use shows here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/http_fake.h"
#include "vornic-core/service_endpoints.h"

namespace vornic::fakes {

class FakeSignInServices {
 public:
  static constexpr std::string_view kDeviceCodePath = "/consumers/oauth2/v2.0/devicecode";
  static constexpr std::string_view kTokenPath = "/consumers/oauth2/v2.0/token";
  static constexpr std::string_view kUserAuthPath = "/user/authenticate";
  static constexpr std::string_view kXstsPath = "/xsts/authorize";
  static constexpr std::string_view kLoginPath = "/authentication/login_with_xbox";
  static constexpr std::string_view kProfilePath = "/minecraft/profile";

  // The values the happy path hands out; secrets are long enough to be searched for in texts.
  static constexpr std::string_view kDeviceCode = "device-code-5f2a9c0e7b";
  static constexpr std::string_view kUserCode = "ABCD-EFGH";
  static constexpr std::string_view kVerificationUri = "https://verify.example.invalid/devicelogin";
  static constexpr std::string_view kMicrosoftToken = "ms-access-token-0c8d1e";
  static constexpr std::string_view kUserToken = "xbl-user-token-7a6b5c";
  static constexpr std::string_view kXstsToken = "xsts-token-3d4e5f6a";
  static constexpr std::string_view kUserHash = "1234567890123";
  static constexpr std::string_view kGameToken = "game-access-token-9e8f7a6b";
  static constexpr std::string_view kProfileId = "0123456789AbCdEf0123456789aBcDeF";
  static constexpr std::string_view kProfileUuid = "01234567-89Ab-CdEf-0123-456789aBcDeF";
  static constexpr std::string_view kProfileName = "Steve_01";

  FakeSignInServices();

  FakeHttpServer& server() { return server_; }
  // microsoft_login, xbox_user_auth, xbox_xsts and minecraft_services at this server.
  core::ServiceEndpoints endpoints() const;

  // Answers of the token endpoint in turn (the last one repeats).
  void script_token(std::vector<FakeResponse> answers);
  void answer(std::string_view path, FakeResponse response);

  // The identity platform's error answer (status 400): error, error_description, error_codes,
  // timestamp, trace_id, correlation_id, error_uri; as it answers while polling.
  static FakeResponse oauth_error(std::string_view error);
  static FakeResponse pending() { return oauth_error("authorization_pending"); }
  static FakeResponse token_granted();
  // XSTS's refusal (status 401): Identity, XErr, Message, Redirect.
  static FakeResponse xsts_error(std::uint64_t xerr);
  // A profile answer with this id.
  static FakeResponse profile(std::string_view id, std::string_view name = kProfileName);

  // Bodies of the requests sent to `path`, in order.
  std::vector<std::string> bodies(std::string_view path) const;

 private:
  FakeHttpServer server_;
};

}  // namespace vornic::fakes
