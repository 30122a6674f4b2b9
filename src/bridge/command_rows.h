#pragma once
// How a subsystem puts its commands into the table: its register_commands(table, services) lists
// its rows and hands them to register_rows, which refuses the whole registration when the table
// does not know a name (a misspelt row would otherwise answer "not available" at run time).

#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "src/bridge/command_table.h"
#include "src/bridge/services.h"

namespace quenvar {

// Fails with "command {name} is not in the command table" at the first unknown name; the rows
// before it stay set (start-up stops anyway).
using Registration = tl::expected<void, std::string>;
Registration register_rows(CommandTable& table, std::vector<CommandRow> rows);

// One subsystem's registration, as the composition root calls it.
using CommandRegistrar = Registration (*)(CommandTable& table, const Services& services);

}  // namespace quenvar
