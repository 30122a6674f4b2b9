#pragma once
// The shell subsystem's rows of the command table: open_external_url.

#include "src/bridge/command_rows.h"

namespace quenvar::shell {

Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::shell
