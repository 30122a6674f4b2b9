#pragma once
// The modpack subsystem's rows of the command table: download_modpack, download_url, import_zip,
// choose_zip_file, choose_repair_file, get_instance_download_failures_command,
// redownload_instance_failure_command and repair_instance_failure_with_file_command.

#include "src/bridge/command_rows.h"

namespace quenvar::modpacks {

Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::modpacks
