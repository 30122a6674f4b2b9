#pragma once
// The page's Microsoft sign-in: login_microsoft runs one whole device-code sign-in and stores the
// official account it yields; cancel_microsoft_login stops the one that is running.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/log_sink.h"
#include "src/accounts/microsoft_login_slot.h"
#include "src/bridge/command_result.h"
#include "src/config/config_store.h"
#include "vornic-auth/error.h"
#include "vornic-core/http_client.h"
#include "vornic-core/service_endpoints.h"

namespace quenvar {

// Opens an address in the user's browser; fails with the text to report.
class BrowserOpener {
 public:
  virtual ~BrowserOpener() = default;
  virtual TextResult<void> open(std::string_view address) = 0;
};

// Sends one event to the page; a failure to deliver is not the sender's concern.
using EventEmitter = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;

struct MicrosoftLoginServices {
  vornic::core::Result<const vornic::core::HttpClient*> http;  // the shared client, or why it is missing
  vornic::core::ServiceEndpoints endpoints;
  const vornic::platform::Clock& clock;
  BrowserOpener& browser;
  // The OAuth client id (MICROSOFT_AUTH_CLIENT_ID); nullopt when none is configured.
  std::function<std::optional<std::string>()> find_client_id;
  MicrosoftLoginSlot& slot;
  ConfigStore& config;  // where the account is stored
  vornic::platform::LogSink log;     // standard output
  vornic::platform::LogSink errors;  // standard error: the browser that could not be opened
  std::chrono::steady_clock::duration poll_interval = std::chrono::seconds(5);
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(300);
};

// Runs the sign-in, shows the code (event "microsoft-auth-device-code" and the browser) and
// stores the account: an official record with the profile's UUID is refreshed in place (its id
// and position kept), else a new one is appended; it becomes the selected account. Returns
// {"success", "username", "account_type": "official", "account_id", "uuid", "message"}.
// Fails with the client-id message, the busy message, "Microsoft 正版登录已取消", the
// app-registration message, "Microsoft 正版登录失败: {reason}" or the configuration's error.
// A sign-in and a cancel race, decided under the slot's lock so that exactly one wins: a cancel
// that answered true fails the sign-in, even one that got its profile, and nothing is stored; once
// the sign-in has been decided, a cancel answers false and the account is stored.
CommandResult login_microsoft(const MicrosoftLoginServices& services, const EventEmitter& emit);

// true when a running sign-in was told to stop, false when none was running. Never waits.
CommandResult cancel_microsoft_login(MicrosoftLoginSlot& slot);

}  // namespace quenvar
