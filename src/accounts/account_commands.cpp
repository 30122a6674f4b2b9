#include "src/accounts/account_commands.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "src/config/config_store.h"
#include "src/config/secrets.h"
#include "vornic-core/text.h"

namespace quenvar {

namespace {

std::string milliseconds_since_epoch() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

CommandResult login_offline(ConfigStore& store, const std::string& username, const vornic::platform::LogSink& log) {
  log(fmt::format("开始离线登录，用户名: {}", username));
  if (vornic::core::trim_unicode(username).empty()) return text_error("用户名不能为空");

  std::string account_id;
  auto stored = store.update([&](AppConfig& config) -> TextResult<ConfigEdit> {
    log(fmt::format("当前配置中的账号数量: {}", config.accounts.size()));
    auto found = std::find_if(config.accounts.begin(), config.accounts.end(), [&](const Account& a) {
      return a.account_type == "offline" && a.username == username;
    });
    if (found != config.accounts.end()) {
      log(fmt::format("找到已存在的离线账号: {}", username));
      account_id = found->id;
    } else {
      log(fmt::format("创建新的离线账号: {}", username));
      account_id = milliseconds_since_epoch();
      config.accounts.push_back(Account{account_id, username, std::nullopt, "offline", std::nullopt, std::nullopt});
      log(fmt::format("新账号已添加到配置，当前账号数量: {}", config.accounts.size()));
    }
    log("保存配置...");
    return ConfigEdit::Changed;
  });
  if (!stored) return tl::unexpected(stored.error());
  log("配置保存成功");

  nlohmann::ordered_json result = {{"success", true},
                                   {"username", username},
                                   {"account_type", "offline"},
                                   {"account_id", account_id},
                                   {"message", fmt::format("欢迎，{}！", vornic::core::leading_text(username))}};
  log("返回登录结果: " + result.dump());
  return result;
}

CommandResult get_accounts(ConfigStore& store, const vornic::platform::LogSink& log) {
  log("开始获取账号列表...");
  auto config = store.load();
  if (!config) return tl::unexpected(config.error());
  log(fmt::format("找到 {} 个账号", config->accounts.size()));
  auto accounts = nlohmann::ordered_json::array();
  for (Account account : config->accounts) {
    log(fmt::format("账号: id={}, username={}, type={}", account.id, account.username, account.account_type));
    // The page never needs a token; it only learns that one is stored.
    if (account.access_token && !account.access_token->empty()) account.access_token = std::string(kRedactedSecret);
    accounts.push_back(to_json_value(account));
  }
  return nlohmann::ordered_json{{"accounts", std::move(accounts)}};
}

CommandResult delete_account(ConfigStore& store, const std::string& account_id) {
  auto stored = store.update([&](AppConfig& config) -> TextResult<ConfigEdit> {
    auto removed = std::erase_if(config.accounts, [&](const Account& a) { return a.id == account_id; });
    if (removed == 0) return text_error("账号不存在");
    return ConfigEdit::Changed;
  });
  if (!stored) return tl::unexpected(stored.error());
  return nullptr;
}

}  // namespace quenvar
