#include "tests/fakes/sign_in_services_fake.h"

#include <nlohmann/json.hpp>

namespace vornic::fakes {

namespace {

FakeResponse json_answer(const nlohmann::json& body, int status = 200) { return FakeResponse(status, body.dump()); }

}  // namespace

FakeSignInServices::FakeSignInServices() {
  answer(kDeviceCodePath, json_answer({{"device_code", kDeviceCode},
                                       {"user_code", kUserCode},
                                       {"verification_uri", kVerificationUri},
                                       {"expires_in", 900},
                                       {"interval", 5},
                                       {"message", "To sign in, use a web browser"}}));
  answer(kTokenPath, token_granted());
  answer(kUserAuthPath, json_answer({{"IssueInstant", "2026-01-01T00:00:00Z"},
                                     {"Token", kUserToken},
                                     {"DisplayClaims", {{"xui", {{{"uhs", kUserHash}}}}}}}));
  answer(kXstsPath, json_answer({{"Token", kXstsToken}, {"DisplayClaims", {{"xui", {{{"uhs", kUserHash}}}}}}}));
  answer(kLoginPath, json_answer({{"username", "a-uuid"},
                                  {"access_token", kGameToken},
                                  {"token_type", "Bearer"},
                                  {"expires_in", 86400}}));
  answer(kProfilePath, profile(kProfileId));
}

core::ServiceEndpoints FakeSignInServices::endpoints() const {
  core::ServiceEndpoints e;
  e.microsoft_login = server_.base_url();
  e.xbox_user_auth = server_.base_url();
  e.xbox_xsts = server_.base_url();
  e.minecraft_services = server_.base_url();
  return e;
}

void FakeSignInServices::script_token(std::vector<FakeResponse> answers) {
  server_.route_sequence(std::string(kTokenPath), std::move(answers));
}

void FakeSignInServices::answer(std::string_view path, FakeResponse response) {
  server_.route(std::string(path), std::move(response));
}

FakeResponse FakeSignInServices::oauth_error(std::string_view error) {
  return json_answer({{"error", error}, {"error_description", "AADSTS70016: pending"}}, 400);
}

FakeResponse FakeSignInServices::token_granted() {
  return json_answer({{"token_type", "Bearer"},
                      {"scope", "XboxLive.signin offline_access"},
                      {"expires_in", 3600},
                      {"access_token", kMicrosoftToken},
                      {"refresh_token", "refresh-token-1a2b3c4d"}});
}

FakeResponse FakeSignInServices::profile(std::string_view id, std::string_view name) {
  return json_answer({{"id", id}, {"name", name}, {"skins", nlohmann::json::array()}});
}

std::vector<std::string> FakeSignInServices::bodies(std::string_view path) const {
  std::vector<std::string> out;
  for (const LoggedRequest& r : server_.requests()) {
    if (r.path == path) out.push_back(r.body);
  }
  return out;
}

}  // namespace vornic::fakes
