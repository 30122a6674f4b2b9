#pragma once
// The table of the launcher's 38 commands, in the order the dispatcher compares names. Each
// subsystem puts its handlers into its own rows (command_rows.h); a row nobody filled answers
// "command {name} is not available in this build".
//
// A subsystem lists a row with a typed handler whose arguments are decoded by key, in the order
// given, before the body runs:
//   {"launch_game", with_args<std::uint32_t>({"instanceId"},
//       [](const AppHandle& app, std::uint32_t instance_id) -> CommandResult { ... })},
//   {"get_config", without_args([](const AppHandle&) -> CommandResult { ... })},
// A std::optional<U> argument may be absent or null; any other type is required. A command with
// more than three arguments declares a record with a field list and takes it whole:
//   {"import_zip", with_record<ImportZipArgs>([](const AppHandle& app, ImportZipArgs args) { ... })},

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "src/bridge/app_handle.h"
#include "src/bridge/command_result.h"
#include "src/bridge/command_args.h"

namespace quenvar {

struct CommandInput {
  std::string_view command;
  const CommandArgs& args;
  const AppHandle& app;
};
using CommandHandler = std::function<CommandResult(const CommandInput&)>;

inline constexpr std::array<std::string_view, 38> kCommandNames = {
    "get_config",
    "save_config_command",
    "reset_config_command",
    "get_local_modpacks_command",
    "get_instance_path",
    "open_instance_folder",
    "delete_instance_command",
    "fetch_announcements",
    "fetch_remote_json",
    "fetch_version_info",
    "check_launcher_update",
    "download_launcher_update",
    "login_offline",
    "login_microsoft",
    "cancel_microsoft_login",
    "open_external_url",
    "get_accounts",
    "delete_account",
    "download_modpack",
    "download_url",
    "choose_zip_file",
    "choose_repair_file",
    "get_instance_download_failures_command",
    "repair_instance_failure_with_file_command",
    "redownload_instance_failure_command",
    "clear_instance_partial_failure_command",
    "discard_partial_instance_command",
    "import_zip",
    "list_instance_dlcs_command",
    "install_instance_dlc",
    "update_instance_dlc",
    "set_instance_dlc_enabled",
    "remove_instance_dlc",
    "launch_game",
    "cancel_launch_command",
    "cleanup_error_instances_command",
    "get_java_versions",
    "validate_java",
};

struct CommandRow {
  std::string_view name;
  CommandHandler handler;
};

class CommandTable {
 public:
  // Every row answers "command {name} is not available in this build".
  CommandTable();

  // Puts `handler` into the row of `name`; false (and nothing changes) when `name` is not one
  // of the 38 names.
  [[nodiscard]] bool set(std::string_view name, CommandHandler handler);

  // The first row whose name equals `name` byte for byte; nullptr when none does.
  const CommandRow* find(std::string_view name) const;

  std::span<const CommandRow> rows() const { return rows_; }

 private:
  std::vector<CommandRow> rows_;
};

// A handler for a command that reads no arguments; whatever the page sends is ignored.
template <class F>
CommandHandler without_args(F body) {
  return [body = std::move(body)](const CommandInput& in) -> CommandResult { return body(in.app); };
}

// A handler that decodes its arguments in the order of `keys` and stops at the first failure.
template <class... Ts, class F>
CommandHandler with_args(std::array<std::string_view, sizeof...(Ts)> keys, F body) {
  return [keys, body = std::move(body)](const CommandInput& in) -> CommandResult {
    std::tuple<Ts...> values;
    std::optional<std::string> error;
    auto decode_one = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      if (error) return;
      using T = std::tuple_element_t<I, std::tuple<Ts...>>;
      auto r = decode_arg<T>(in.command, in.args, keys[I]);
      if (r) {
        std::get<I>(values) = std::move(*r);
      } else {
        error = std::move(r.error());
      }
    };
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (decode_one(std::integral_constant<std::size_t, I>{}), ...);
    }(std::index_sequence_for<Ts...>{});
    if (error) return tl::unexpected(std::move(*error));
    return std::apply([&](auto&&... v) -> CommandResult { return body(in.app, std::move(v)...); },
                      std::move(values));
  };
}

// A handler whose arguments decode into the record R through its field list (decode_args); for
// commands with more than a few arguments, where positional parameters would be easy to swap.
template <class R, class F>
CommandHandler with_record(F body) {
  return [body = std::move(body)](const CommandInput& in) -> CommandResult {
    auto args = decode_args<R>(in.command, in.args);
    if (!args) return tl::unexpected(std::move(args.error()));
    return body(in.app, std::move(*args));
  };
}

}  // namespace quenvar
