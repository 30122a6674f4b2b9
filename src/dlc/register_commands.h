#pragma once
// The DLC subsystem's rows of the command table: list_instance_dlcs_command,
// install_instance_dlc, update_instance_dlc, set_instance_dlc_enabled, remove_instance_dlc.

#include "src/bridge/command_rows.h"

namespace quenvar::dlc {

Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::dlc
