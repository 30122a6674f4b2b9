#pragma once
// The command bridge's dispatcher: finds a call's row and runs it on a thread of its own, so that
// calls of the same or of different commands run at the same time and answer in any order.

#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "src/bridge/app_handle.h"
#include "src/bridge/command_args.h"
#include "src/bridge/command_table.h"

namespace quenvar {

// Receives the one answer of a call: the result written as JSON text, or the error text. It is
// called exactly once, from the command's thread.
using ReplyChannel = std::function<void(tl::expected<std::string, std::string>)>;

struct CommandCall {
  std::string name;
  CommandArgs args;
  ReplyChannel reply;
};

// Compares the name with the table's rows (exact bytes). On a match the call moves to a new
// thread that decodes the arguments, runs the handler and answers; returns true at once. Without
// a match nothing is answered and false is returned: the caller rejects the call with
// not_found_error().
bool dispatch_command(const CommandTable& table, const AppHandle& app, CommandCall call);

// "Command {name} not found"
std::string not_found_error(std::string_view name);

// Runs one call on the calling thread and returns its answer; what dispatch_command's thread
// does. A result that cannot be written as JSON becomes the writer's error text.
tl::expected<std::string, std::string> run_command(const CommandRow& row, const AppHandle& app,
                                                   const CommandCall& call);

}  // namespace quenvar
