#include "src/accounts/register_commands.h"

#include <memory>
#include <string>

#include "src/accounts/account_commands.h"
#include "src/accounts/env_setting.h"
#include "src/accounts/microsoft_login.h"

namespace quenvar::accounts {

namespace {

// The system browser, through the desktop's handler for web addresses.
class ServicesBrowser final : public BrowserOpener {
 public:
  explicit ServicesBrowser(WebPageOpener open) : open_(std::move(open)) {}
  TextResult<void> open(std::string_view address) override { return open_(address); }

 private:
  WebPageOpener open_;
};

// What the account rows keep for the life of the command table: the one sign-in slot of the
// process lives here.
struct AccountState {
  explicit AccountState(const Services& services)
      : browser(services.open_web_page),
        log(services.log),
        microsoft{&services.http,
                  services.endpoints,
                  services.clock,
                  browser,
                  [&id = services.environment.microsoft_client_id] {
                    return env_setting_of_process("MICROSOFT_AUTH_CLIENT_ID", id);
                  },
                  slot,
                  services.config,
                  services.log,
                  services.errors},
        config(services.config) {}
  AccountState(const AccountState&) = delete;
  AccountState& operator=(const AccountState&) = delete;

  ServicesBrowser browser;
  MicrosoftLoginSlot slot;
  vornic::platform::LogSink log;
  MicrosoftLoginServices microsoft;
  ConfigStore& config;
};

EventEmitter page_events(const AppHandle& app) {
  return [app](std::string_view name, const nlohmann::ordered_json& payload) {
    (void)emit_json_event(app, name, payload);
  };
}

}  // namespace

Registration register_commands(CommandTable& table, const Services& services) {
  auto state = std::make_shared<AccountState>(services);
  return register_rows(
      table,
      {
          {"login_offline", with_args<std::string>({"username"}, [state](const AppHandle&, std::string name) {
             return login_offline(state->config, name, state->log);
           })},
          {"get_accounts", without_args([state](const AppHandle&) { return get_accounts(state->config, state->log); })},
          {"delete_account",
           with_args<std::string>({"accountId"}, [state](const AppHandle&, std::string id) {
             return delete_account(state->config, id);
           })},
          {"login_microsoft",
           without_args([state](const AppHandle& app) { return login_microsoft(state->microsoft, page_events(app)); })},
          {"cancel_microsoft_login",
           without_args([state](const AppHandle&) { return cancel_microsoft_login(state->slot); })},
      });
}

}  // namespace quenvar::accounts
