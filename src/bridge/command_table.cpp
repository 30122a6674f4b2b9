#include "src/bridge/command_table.h"

#include "src/bridge/command_rows.h"

namespace quenvar {

CommandTable::CommandTable() {
  rows_.reserve(kCommandNames.size());
  for (std::string_view name : kCommandNames) {
    rows_.push_back({name, [](const CommandInput& in) -> CommandResult {
                       return tl::unexpected("command " + std::string(in.command) +
                                             " is not available in this build");
                     }});
  }
}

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

Registration register_rows(CommandTable& table, std::vector<CommandRow> rows) {
  for (CommandRow& row : rows) {
    if (!table.set(row.name, std::move(row.handler))) {
      return tl::unexpected("command " + std::string(row.name) + " is not in the command table");
    }
  }
  return {};
}

}  // namespace quenvar
