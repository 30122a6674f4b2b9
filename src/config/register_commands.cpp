#include "src/config/register_commands.h"

#include <cstdint>

#include "src/config/app_config.h"
#include "src/config/config_commands.h"
#include "src/config/instance_commands.h"

namespace quenvar::config {

Registration register_commands(CommandTable& table, const Services& services) {
  using Id = std::uint32_t;
  return register_rows(
      table,
      {
          {"get_config", without_args([](const AppHandle&) { return get_config(); })},
          {"save_config_command", with_args<AppConfig>({"config"}, [](const AppHandle&, AppConfig config) {
             return save_config_command(std::move(config));
           })},
          {"reset_config_command", without_args([](const AppHandle&) { return reset_config_command(); })},
          {"get_local_modpacks_command", without_args([](const AppHandle&) { return get_local_modpacks_command(); })},
          {"get_instance_path",
           with_args<Id>({"instanceId"}, [](const AppHandle&, Id id) { return get_instance_path(id); })},
          {"open_instance_folder", with_args<Id>({"instanceId"}, [open = services.open_folder](const AppHandle&, Id id) {
             return open_instance_folder(id, open);
           })},
          {"delete_instance_command",
           with_args<Id>({"instanceId"}, [](const AppHandle&, Id id) { return delete_instance_command(id); })},
          {"clear_instance_partial_failure_command", with_args<Id>({"instanceId"}, [](const AppHandle&, Id id) {
             return clear_instance_partial_failure_command(id);
           })},
          {"discard_partial_instance_command",
           with_args<Id, bool>({"instanceId", "deleteInstanceDir"}, [](const AppHandle&, Id id, bool delete_dir) {
             return discard_partial_instance_command(id, delete_dir);
           })},
          {"cleanup_error_instances_command", with_args<bool>({"delete"}, [](const AppHandle&, bool delete_dirs) {
             return cleanup_error_instances_command(delete_dirs);
           })},
      });
}

}  // namespace quenvar::config
