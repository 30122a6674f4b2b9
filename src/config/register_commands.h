#pragma once
// The config subsystem's rows of the command table: get_config, save_config_command, reset_config_command,
// get_local_modpacks_command, get_instance_path, open_instance_folder, delete_instance_command,
// clear_instance_partial_failure_command, discard_partial_instance_command and
// cleanup_error_instances_command.

#include "src/bridge/command_rows.h"

namespace quenvar::config {

Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::config
