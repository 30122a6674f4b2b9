#include "src/bridge/dispatcher.h"

#include <exception>
#include <memory>
#include <system_error>
#include <thread>

namespace quenvar {

std::string not_found_error(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

tl::expected<std::string, std::string> run_command(const CommandRow& row, const AppHandle& app,
                                                   const CommandCall& call) {
  try {
    CommandResult result = row.handler(CommandInput{row.name, call.args, app});
    if (!result) return tl::unexpected(std::move(result.error()));
    return result->dump();
  } catch (const std::exception& e) {
    // nlohmann's writer refuses invalid UTF-8; a handler fault must still answer the call.
    return tl::unexpected(std::string(e.what()));
  }
}

bool dispatch_command(const CommandTable& table, const AppHandle& app, CommandCall call) {
  const CommandRow* found = table.find(call.name);
  if (!found) return false;
  // The thread owns its copy; the table may go away.
  auto row = std::make_unique<CommandRow>(*found);
  auto owned = std::make_shared<CommandCall>(std::move(call));
  try {
    std::thread([row = std::move(row), app, owned]() mutable {
      auto answer = run_command(*row, app, *owned);
      // The handler's captures are let go before the answer: whoever waits for it may then tear
      // down the services they point at, with nothing left on this thread to use them.
      row.reset();
      owned->reply(std::move(answer));
    }).detach();
  } catch (const std::system_error& e) {
    // No thread for the call: it must still be answered once.
    owned->reply(tl::unexpected("command " + owned->name + " could not be started: " + e.what()));
  }
  return true;
}

}  // namespace quenvar
