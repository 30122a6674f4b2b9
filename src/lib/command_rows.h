#pragma once
// Each subsystem puts its commands into the table through one function of its own;
// launcher_command_table() calls them all.

#include "src/lib/command_table.h"
#include "vornic-core/service_endpoints.h"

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

// login_offline, get_accounts, delete_account, login_microsoft, cancel_microsoft_login, signing
// in against the real services (or those `endpoints` names).
void register_account_commands(CommandTable& table);
void register_account_commands(CommandTable& table, const vornic::core::ServiceEndpoints& endpoints);

}  // namespace quenvar
