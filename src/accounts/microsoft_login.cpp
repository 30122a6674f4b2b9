#include "src/accounts/microsoft_login.h"

#include <algorithm>

#include <fmt/format.h>

#include "src/config/config_store.h"
#include "vornic-auth/microsoft.h"

namespace quenvar {

namespace {

namespace auth = vornic::auth;

constexpr std::string_view kNoClientId =
    "未配置 Microsoft OAuth Client ID。请在 .env 或环境变量中设置 MICROSOFT_AUTH_CLIENT_ID 后重启启动器。";
constexpr std::string_view kBusy = "已有 Microsoft 登录流程正在进行，请先取消或等待完成";
constexpr std::string_view kCancelled = "Microsoft 正版登录已取消";
constexpr std::string_view kAppRegistrationPage = "https://aka.ms/AppRegInfo";
constexpr std::string_view kDeviceCodeEvent = "microsoft-auth-device-code";

std::string app_registration_message() {
  return fmt::format(
      "Microsoft 正版登录失败：当前 Azure 应用尚未通过 Minecraft Java Edition Game Service API 审核/白名单，"
      "Minecraft Services 拒绝了 login_with_xbox 请求。请先按 {} 提交应用审核，审核通过后再使用这个 Client ID。",
      kAppRegistrationPage);
}

// Shows the code on the page and opens the verification page; neither can fail the sign-in.
void show_device_code(const MicrosoftLoginServices& services, const EventEmitter& emit, const std::string& user_code,
                      const std::string& verification_url) {
  emit(kDeviceCodeEvent, nlohmann::ordered_json{
                             {"user_code", user_code},
                             {"verification_url", verification_url},
                             {"message", fmt::format("请访问 {} 并输入代码 {}", verification_url, user_code)}});
  if (auto opened = services.browser.open(verification_url); !opened) {
    services.errors("[MICROSOFT_AUTH] 自动打开验证网页失败: " + opened.error());
  }
}

auth::Result<auth::SignedInProfile> sign_in(const MicrosoftLoginServices& services, const EventEmitter& emit,
                                            std::string client_id, std::stop_token stop) {
  if (!services.http) return auth::fail(auth::ErrorKind::Network, services.http.error().message);
  auth::MicrosoftSignInConfig config;
  config.client_id = std::move(client_id);
  config.poll_interval = services.poll_interval;
  config.timeout = services.timeout;
  config.device_code_callback = [&](const std::string& user_code, const std::string& verification_url) {
    show_device_code(services, emit, user_code, verification_url);
  };
  return auth::authenticate_microsoft(config, {**services.http, services.endpoints, services.clock}, stop);
}

// Refreshes the official record that has this UUID (as id or uuid), else appends one; selects it.
// Returns the id of the stored record.
std::string store_official_account(AppConfig& config, const auth::SignedInProfile& profile) {
  auto found = std::find_if(config.accounts.begin(), config.accounts.end(), [&](const Account& a) {
    return a.account_type == "official" && (a.id == profile.uuid || a.uuid == profile.uuid);
  });
  std::string id;
  if (found != config.accounts.end()) {
    found->username = profile.username;
    found->avatar.reset();
    found->uuid = profile.uuid;
    found->access_token = profile.access_token;
    id = found->id;
  } else {
    config.accounts.push_back(
        Account{profile.uuid, profile.username, std::nullopt, "official", profile.uuid, profile.access_token});
    id = profile.uuid;
  }
  config.selected_account = SelectedAccount{id, AccountKind::Official};
  return id;
}

// The text the page shows for a failed sign-in.
std::string microsoft_login_failure_text(const auth::Error& error) {
  std::string text = auth::display_text(error);
  if (text.find("Invalid app registration") != std::string::npos ||
      text.find("aka.ms/AppRegInfo") != std::string::npos) {
    return app_registration_message();
  }
  return "Microsoft 正版登录失败: " + text;
}

}  // namespace

CommandResult login_microsoft(const MicrosoftLoginServices& services, const EventEmitter& emit) {
  services.log("开始 Microsoft 正版登录");
  std::optional<std::string> client_id = services.find_client_id();
  if (!client_id) return text_error(std::string(kNoClientId));
  MicrosoftLoginSlot::Handle handle = services.slot.begin();
  if (!handle) return text_error(std::string(kBusy));

  auto profile = sign_in(services, emit, std::move(*client_id), handle->get_token());
  // Whichever completed first decides, in one step under the slot's lock. A cancel that took the
  // handle out before wins even over a profile: it has answered that the sign-in was told to stop,
  // and the transfer that brought the profile may have finished after the stop was asked for.
  const bool cancel_won = services.slot.finish(handle) == MicrosoftLoginSlot::End::Cancelled;
  if (cancel_won) return text_error(std::string(kCancelled));
  if (!profile) return text_error(microsoft_login_failure_text(profile.error()));

  std::string account_id;
  auto stored = services.config.update([&](AppConfig& config) -> TextResult<ConfigEdit> {
    account_id = store_official_account(config, *profile);
    return ConfigEdit::Changed;
  });
  if (!stored) return tl::unexpected(stored.error());
  return nlohmann::ordered_json{{"success", true},
                                {"username", profile->username},
                                {"account_type", "official"},
                                {"account_id", account_id},
                                {"uuid", profile->uuid},
                                {"message", fmt::format("欢迎，{}！", profile->username)}};
}

CommandResult cancel_microsoft_login(MicrosoftLoginSlot& slot) { return slot.cancel(); }

}  // namespace quenvar
