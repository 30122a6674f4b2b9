/*
 * Fills the command table's account rows. One AccountServices object, made per registration and
 * shared by the handlers through a shared pointer, holds the clock, browser opener, sign-in slot,
 * log sink and the Microsoft login services built over them. The offline login and account list
 * use its log, the Microsoft login uses its login services and the cancel row uses its slot;
 * delete_account alone uses none of it.
 */
#include <memory>
#include <string>

#include "platform/clock.h"
#include "src/accounts/account_commands.h"
#include "src/accounts/env_setting.h"
#include "src/accounts/microsoft_login.h"
#include "src/lib/command_rows.h"
#include "src/lib/web_page.h"

namespace quenvar {

namespace {

// The system browser, through the desktop's handler for web addresses.
class SystemBrowser final : public BrowserOpener {
 public:
  TextResult<void> open(std::string_view address) override { return open_web_page(address); }
};

// Everything the account commands use, made once for the life of the command table: the one
// sign-in slot of the process lives here.
struct AccountServices {
  // The member initializers run in declaration order, so clock, browser, slot and log already
  // exist when microsoft is built from them; moving microsoft above them would hand it members not
  // yet built. The client id is passed as a callable, not read here.
  explicit AccountServices(const vornic::core::ServiceEndpoints& endpoints)
      : microsoft{vornic::core::shared_http_client(),
                  endpoints,
                  clock,
                  browser,
                  [] { return env_setting_of_process("MICROSOFT_AUTH_CLIENT_ID"); },
                  slot,
                  log} {}
  AccountServices(const AccountServices&) = delete;
  AccountServices& operator=(const AccountServices&) = delete;

  vornic::platform::SteadyClock clock;
  SystemBrowser browser;
  MicrosoftLoginSlot slot;
  vornic::platform::LogSink log = vornic::platform::stderr_log_sink();
  MicrosoftLoginServices microsoft;
};

EventEmitter page_events(const AppHandle& app) {
  return [app](std::string_view name, const nlohmann::ordered_json& payload) {
    (void)emit_json_event(app, name, payload);
  };
}

}  // namespace

void register_account_commands(CommandTable& table) {
  register_account_commands(table, vornic::core::ServiceEndpoints{});
}

void register_account_commands(CommandTable& table, const vornic::core::ServiceEndpoints& endpoints) {
  // Captured by the handlers below, so login_microsoft and cancel_microsoft_login meet the same
  // slot, and the services live as long as any handler that holds them.
  auto services = std::make_shared<AccountServices>(endpoints);
  table.set("login_offline", with_args<std::string>({"username"}, [services](const AppHandle&, std::string name) {
              return login_offline(name, services->log);
            }));
  table.set("get_accounts", without_args([services](const AppHandle&) { return get_accounts(services->log); }));
  table.set("delete_account", with_args<std::string>({"accountId"}, [](const AppHandle&, std::string id) {
              return delete_account(id);
            }));
  table.set("login_microsoft", without_args([services](const AppHandle& app) {
              return login_microsoft(services->microsoft, page_events(app));
            }));
  table.set("cancel_microsoft_login",
            without_args([services](const AppHandle&) { return cancel_microsoft_login(services->slot); }));
}

}  // namespace quenvar
