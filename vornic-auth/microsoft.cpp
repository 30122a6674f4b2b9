#include "vornic-auth/microsoft.h"

#include "vornic-auth/internal/records.h"
#include "vornic-auth/internal/service_call.h"

namespace vornic::auth {

namespace {

using namespace internal;

constexpr std::string_view kOAuthBase = "/consumers/oauth2/v2.0";
constexpr std::string_view kDeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";
// The standard answer of a server that wants slower polling asks for this much more each time.
constexpr auto kSlowDownStep = std::chrono::seconds(5);

struct SignIn {
  const MicrosoftSignInConfig& config;
  const MicrosoftSignInServices& services;
  std::stop_token stop;
  Secrets& secrets;

  std::string oauth_url(std::string_view path) const {
    return services.endpoints.microsoft_login + std::string(kOAuthBase) + std::string(path);
  }

  Result<DeviceCodeResponse> request_device_code() const {
    auto response = post_form(services, oauth_url("/devicecode"),
                              {{"client_id", config.client_id}, {"scope", "XboxLive.signin offline_access"}}, stop);
    if (!response) return tl::unexpected(response.error());
    return read_success<DeviceCodeResponse>(*response);
  }

  // Polls until the user approved (the Microsoft access token), declined, or time ran out.
  Result<std::string> poll_for_token(const std::string& device_code) const {
    const auto start = services.clock.now();
    auto interval = config.poll_interval;
    while (true) {
      if (services.clock.now() - start > config.timeout) return fail(ErrorKind::DeviceCodeExpired);
      if (!services.clock.sleep_for(interval, stop)) return fail(ErrorKind::Stopped);
      auto response = post_form(services, oauth_url("/token"),
                                {{"grant_type", kDeviceCodeGrant},
                                 {"client_id", config.client_id},
                                 {"device_code", device_code}},
                                stop);
      if (!response) return tl::unexpected(response.error());
      if (is_success(*response)) {
        auto token = read_body<MicrosoftTokenResponse>(*response);
        if (!token) return tl::unexpected(token.error());
        return std::move(token->access_token);
      }
      // A gateway's error page is not an OAuth answer: the sign-in ends rather than retries.
      auto oauth = read_body<OAuthError>(*response);
      if (!oauth) return tl::unexpected(oauth.error());
      if (oauth->error == "authorization_pending") continue;
      if (oauth->error == "slow_down") {
        interval += kSlowDownStep;
        continue;
      }
      if (oauth->error == "authorization_declined") return fail(ErrorKind::UserCancelled);
      if (oauth->error == "expired_token") return fail(ErrorKind::DeviceCodeExpired);
      return fail(ErrorKind::Custom, oauth->error);
    }
  }

  Result<std::string> xbox_user_token(const std::string& microsoft_token) const {
    nlohmann::ordered_json body = {
        {"Properties",
         {{"AuthMethod", "RPS"}, {"SiteName", config.xbox.site_name}, {"RpsTicket", "d=" + microsoft_token}}},
        {"RelyingParty", config.xbox.user_relying_party},
        {"TokenType", "JWT"}};
    auto response = post_json(services, services.endpoints.xbox_user_auth + "/user/authenticate", body, stop);
    if (!response) return tl::unexpected(response.error());
    auto token = read_success<XboxTokenResponse>(*response);
    if (!token) return tl::unexpected(token.error());
    return std::move(token->token);
  }

  Result<XboxTokenResponse> xsts_token(const std::string& user_token) const {
    nlohmann::ordered_json body = {{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", {user_token}}}},
                                   {"RelyingParty", config.xbox.xsts_relying_party},
                                   {"TokenType", "JWT"}};
    auto response = post_json(services, services.endpoints.xbox_xsts + "/xsts/authorize", body, stop);
    if (!response) return tl::unexpected(response.error());
    if (!is_success(*response)) {
      // Xbox Live names the reason by an account code in the body.
      if (response->body.find("2148916233") != std::string::npos) {
        return fail(ErrorKind::Custom, "This Microsoft account doesn't own Minecraft");
      }
      if (response->body.find("2148916238") != std::string::npos) {
        return fail(ErrorKind::Custom, "Xbox Live is not available in your country");
      }
    }
    return read_success<XboxTokenResponse>(*response);
  }

  Result<std::string> minecraft_token(const std::string& user_hash, const std::string& xsts) const {
    nlohmann::ordered_json body = {{"identityToken", "XBL3.0 x=" + user_hash + ";" + xsts}};
    auto response =
        post_json(services, services.endpoints.minecraft_services + "/authentication/login_with_xbox", body, stop);
    if (!response) return tl::unexpected(response.error());
    auto token = read_success<MinecraftTokenResponse>(*response);
    if (!token) return tl::unexpected(token.error());
    return std::move(token->access_token);
  }

  Result<MinecraftProfile> profile(const std::string& minecraft_token) const {
    auto response =
        get_with_bearer(services, services.endpoints.minecraft_services + "/minecraft/profile", minecraft_token, stop);
    if (!response) return tl::unexpected(response.error());
    return read_success<MinecraftProfile>(*response);
  }

  Result<SignedInProfile> run() const {
    auto code = request_device_code();
    if (!code) return tl::unexpected(code.error());
    secrets.add(code->device_code);
    if (config.device_code_callback) config.device_code_callback(code->user_code, code->verification_uri);

    auto microsoft = poll_for_token(code->device_code);
    if (!microsoft) return tl::unexpected(microsoft.error());
    secrets.add(*microsoft);
    auto user = xbox_user_token(*microsoft);
    if (!user) return tl::unexpected(user.error());
    secrets.add(*user);
    auto xsts = xsts_token(*user);
    if (!xsts) return tl::unexpected(xsts.error());
    secrets.add(xsts->token);
    auto hash = user_hash(xsts->display_claims);
    if (!hash) return tl::unexpected(hash.error());
    auto game = minecraft_token(*hash, xsts->token);
    if (!game) return tl::unexpected(game.error());
    secrets.add(*game);
    auto player = profile(*game);
    if (!player) return tl::unexpected(player.error());
    return SignedInProfile{player->name, profile_uuid_text(player->id), std::move(*game)};
  }

  // DisplayClaims.xui[0].uhs
  static Result<std::string> user_hash(const core::json::Value& claims) {
    const core::json::Value* xui = claims.kind() == core::json::Value::Kind::Object ? claims.find("xui") : nullptr;
    if (xui != nullptr && xui->kind() == core::json::Value::Kind::Array && !xui->items().empty()) {
      const core::json::Value& first = xui->items().front();
      const core::json::Value* uhs =
          first.kind() == core::json::Value::Kind::Object ? first.find("uhs") : nullptr;
      if (uhs != nullptr && uhs->kind() == core::json::Value::Kind::String) return uhs->as_string();
    }
    return fail(ErrorKind::InvalidResponse, "Missing UHS in XSTS token");
  }
};

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

Result<SignedInProfile> authenticate_microsoft(const MicrosoftSignInConfig& config,
                                               const MicrosoftSignInServices& services, std::stop_token stop) {
  Secrets secrets;
  secrets.add(config.client_id);
  auto result = SignIn{config, services, stop, secrets}.run();
  // Redacted before the cut: a secret the cut split would no longer match whole.
  if (!result) {
    return fail(result.error().kind,
                std::string(core::leading_text(secrets.redact(std::move(result.error().message)))));
  }
  return result;
}

std::string profile_uuid_text(std::string_view id) {
  if (id.size() != 32) return std::string(id);
  for (std::size_t cut : {8, 12, 16, 20}) {
    if (is_continuation_byte(id[cut])) return std::string(id);
  }
  std::string out;
  out.reserve(36);
  out.append(id.substr(0, 8)).append("-").append(id.substr(8, 4)).append("-").append(id.substr(12, 4));
  out.append("-").append(id.substr(16, 4)).append("-").append(id.substr(20));
  return out;
}

}  // namespace vornic::auth
