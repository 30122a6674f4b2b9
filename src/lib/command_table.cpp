/*
 * Keeps one row per name in kCommandNames, fixed at construction; set swaps a handler, find
 * searches linearly.
 */
#include "src/lib/command_table.h"

namespace quenvar {

// Each row starts with a handler that fails naming its command, so an unregistered name still
// answers.
CommandTable::CommandTable() {
  rows_.reserve(kCommandNames.size());
  for (std::string_view name : kCommandNames) {
    rows_.push_back({name, [](const CommandInput& in) -> CommandResult {
                       return tl::unexpected("command " + std::string(in.command) +
                                             " is not available in this build");
                     }});
  }
}

// A name outside kCommandNames returns false; rows are never added.
bool CommandTable::set(std::string_view name, CommandHandler handler) {
  for (CommandRow& row : rows_) {
    if (row.name == name) {
      row.handler = std::move(handler);
      return true;
    }
  }
  return false;
}

const CommandRow* CommandTable::find(std::string_view name) const {
  for (const CommandRow& row : rows_) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace quenvar
