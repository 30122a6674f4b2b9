#pragma once
// Each subsystem puts its commands into the table through one function of its own;
// launcher_command_table() calls them all.

#include "src/lib/command_table.h"

namespace quenvar {

// open_external_url
void register_shell_commands(CommandTable& table);

// The configuration and instance commands: get_config, save_config_command,
// reset_config_command, get_local_modpacks_command, get_instance_path, open_instance_folder,
// delete_instance_command, clear_instance_partial_failure_command,
// discard_partial_instance_command, cleanup_error_instances_command.
void register_config_commands(CommandTable& table);

// get_java_versions, validate_java
void register_java_commands(CommandTable& table);

// fetch_announcements, fetch_remote_json, fetch_version_info, check_launcher_update,
// download_launcher_update
void register_update_commands(CommandTable& table);

}  // namespace quenvar
