#include "tests/fakes/sign_in_services_fake.h"

#include <string>

#include <nlohmann/json.hpp>

namespace vornic::fakes {

namespace {

FakeResponse json_answer(const nlohmann::json& body, int status = 200) { return FakeResponse(status, body.dump()); }

constexpr std::string_view kIssued = "2026-01-01T00:00:00.0000000Z";
constexpr std::string_view kExpires = "2026-01-15T00:00:00.0000000Z";

nlohmann::json xbox_token(std::string_view token) {
  return {{"IssueInstant", kIssued},
          {"NotAfter", kExpires},
          {"Token", token},
          {"DisplayClaims", {{"xui", {{{"uhs", FakeSignInServices::kUserHash}}}}}}};
}

// The identity platform's AADSTS number for each error the device-code flow documents.
int aadsts_code(std::string_view error) {
  if (error == "authorization_pending") return 70016;
  if (error == "authorization_declined") return 70000;
  if (error == "expired_token") return 70020;
  if (error == "slow_down") return 70016;
  return 9002313;
}

}  // namespace

FakeSignInServices::FakeSignInServices() {
  answer(kDeviceCodePath,
         json_answer({{"device_code", kDeviceCode},
                      {"user_code", kUserCode},
                      {"verification_uri", kVerificationUri},
                      {"expires_in", 900},
                      {"interval", 5},
                      {"message", "To sign in, use a web browser to open the page " + std::string(kVerificationUri) +
                                      " and enter the code " + std::string(kUserCode) + " to authenticate."}}));
  answer(kTokenPath, token_granted());
  answer(kUserAuthPath, json_answer(xbox_token(kUserToken)));
  answer(kXstsPath, json_answer(xbox_token(kXstsToken)));
  answer(kLoginPath, json_answer({{"username", "5e7f1d2c-3b4a-4c5d-8e9f-0a1b2c3d4e5f"},
                                  {"roles", nlohmann::json::array()},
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
  const int code = aadsts_code(error);
  const std::string trace = "0000aaaa-11bb-cccc-dd22-eeeeee333333";
  const std::string correlation = "aaaa0000-bb11-2222-33cc-444444dddddd";
  return json_answer({{"error", error},
                      {"error_description", "AADSTS" + std::to_string(code) + ": " + std::string(error) +
                                                "\r\nTrace ID: " + trace + "\r\nCorrelation ID: " + correlation +
                                                "\r\nTimestamp: 2026-01-01 00:00:00Z"},
                      {"error_codes", {code}},
                      {"timestamp", "2026-01-01 00:00:00Z"},
                      {"trace_id", trace},
                      {"correlation_id", correlation},
                      {"error_uri", "https://login.example.invalid/error?code=" + std::to_string(code)}},
                     400);
}

FakeResponse FakeSignInServices::token_granted() {
  return json_answer({{"token_type", "Bearer"},
                      {"scope", "XboxLive.signin offline_access"},
                      {"expires_in", 3600},
                      {"ext_expires_in", 3600},
                      {"access_token", kMicrosoftToken},
                      {"refresh_token", "refresh-token-1a2b3c4d"}});
}

FakeResponse FakeSignInServices::xsts_error(std::uint64_t xerr) {
  return json_answer({{"Identity", "0"},
                      {"XErr", xerr},
                      {"Message", ""},
                      {"Redirect", "https://start.example.invalid/AddChildToFamily"}},
                     401);
}

FakeResponse FakeSignInServices::profile(std::string_view id, std::string_view name) {
  return json_answer(
      {{"id", id},
       {"name", name},
       {"skins",
        {{{"id", "6a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d"},
          {"state", "ACTIVE"},
          {"url", "https://textures.example.invalid/texture/1a2b3c4d5e6f"},
          {"textureKey", "1a2b3c4d5e6f"},
          {"variant", "CLASSIC"}}}},
       {"capes",
        {{{"id", "7b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e"},
          {"state", "INACTIVE"},
          {"url", "https://textures.example.invalid/texture/6f5e4d3c2b1a"},
          {"alias", "Migrator"}}}}});
}

std::vector<std::string> FakeSignInServices::bodies(std::string_view path) const {
  std::vector<std::string> out;
  for (const LoggedRequest& r : server_.requests()) {
    if (r.path == path) out.push_back(r.body);
  }
  return out;
}

}  // namespace vornic::fakes
