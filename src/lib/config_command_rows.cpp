/*
 * Fills the command table's configuration and instance rows, each handler forwarding its parsed
 * arguments to the command of the same name. No handler captures anything, so the rows carry no
 * state between calls and keep none of their own.
 */
#include <cstdint>

#include "src/config/app_config.h"
#include "src/config/config_commands.h"
#include "src/config/instance_commands.h"
#include "src/lib/command_rows.h"
#include "src/lib/web_page.h"

namespace quenvar {

void register_config_commands(CommandTable& table) {
  using Id = std::uint32_t;
  table.set("get_config", without_args([](const AppHandle&) { return get_config(); }));
  table.set("save_config_command",
            with_args<AppConfig>({"config"}, [](const AppHandle&, AppConfig config) {
              return save_config_command(std::move(config));
            }));
  table.set("reset_config_command", without_args([](const AppHandle&) { return reset_config_command(); }));
  table.set("get_local_modpacks_command",
            without_args([](const AppHandle&) { return get_local_modpacks_command(); }));
  table.set("get_instance_path", with_args<Id>({"instanceId"}, [](const AppHandle&, Id id) {
              return get_instance_path(id);
            }));
  table.set("open_instance_folder", with_args<Id>({"instanceId"}, [](const AppHandle&, Id id) {
              // Passes open_folder along with the id, the one command here that is given a
              // function besides its arguments.
              return open_instance_folder(id, open_folder);
            }));
  table.set("delete_instance_command", with_args<Id>({"instanceId"}, [](const AppHandle&, Id id) {
              return delete_instance_command(id);
            }));
  table.set("clear_instance_partial_failure_command",
            with_args<Id>({"instanceId"}, [](const AppHandle&, Id id) {
              return clear_instance_partial_failure_command(id);
            }));
  // The lambda's parameters follow the listed names in order: instanceId first, then
  // deleteInstanceDir.
  table.set("discard_partial_instance_command",
            with_args<Id, bool>({"instanceId", "deleteInstanceDir"},
                                [](const AppHandle&, Id id, bool delete_dir) {
                                  return discard_partial_instance_command(id, delete_dir);
                                }));
  // The single flag, listed as delete, reaches the command as delete_dirs.
  table.set("cleanup_error_instances_command",
            with_args<bool>({"delete"}, [](const AppHandle&, bool delete_dirs) {
              return cleanup_error_instances_command(delete_dirs);
            }));
}

}  // namespace quenvar
