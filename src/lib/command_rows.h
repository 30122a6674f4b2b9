#pragma once
// Each subsystem puts its commands into the table through one function of its own;
// launcher_command_table() calls them all.

#include "src/lib/command_table.h"

namespace quenvar {

// open_external_url
void register_shell_commands(CommandTable& table);

}  // namespace quenvar
