#include "src/config/register_commands.h"

#include <cstdint>

#include "src/config/app_config.h"
#include "src/config/config_commands.h"
#include "src/config/config_store.h"
#include "src/config/instance_commands.h"

namespace quenvar::config {

Registration register_commands(CommandTable& table, const Services& services) {
  using Id = std::uint32_t;
  ConfigStore& store = services.config;
  vornic::platform::PathLocks& locks = services.instance_locks;
  return register_rows(
      table,
      {
          {"get_config", without_args([&store](const AppHandle&) { return get_config(store); })},
          {"save_config_command", with_args<AppConfig>({"config"}, [&store](const AppHandle&, AppConfig config) {
             return save_config_command(store, std::move(config));
           })},
          {"reset_config_command", without_args([&store](const AppHandle&) { return reset_config_command(store); })},
          {"get_local_modpacks_command",
           without_args([&store](const AppHandle&) { return get_local_modpacks_command(store); })},
          {"get_instance_path",
           with_args<Id>({"instanceId"}, [&store](const AppHandle&, Id id) { return get_instance_path(store, id); })},
          {"open_instance_folder", with_args<Id>({"instanceId"}, [&store, open = services.open_folder](const AppHandle&, Id id) {
             return open_instance_folder(store, id, open);
           })},
          {"delete_instance_command", with_args<Id>({"instanceId"}, [&store, &locks](const AppHandle&, Id id) {
             return delete_instance_command(store, locks, id);
           })},
          {"clear_instance_partial_failure_command", with_args<Id>({"instanceId"}, [&store](const AppHandle&, Id id) {
             return clear_instance_partial_failure_command(store, id);
           })},
          {"discard_partial_instance_command",
           with_args<Id, bool>({"instanceId", "deleteInstanceDir"},
                               [&store, &locks](const AppHandle&, Id id, bool delete_dir) {
                                 return discard_partial_instance_command(store, locks, id, delete_dir);
                               })},
          {"cleanup_error_instances_command",
           with_args<bool>({"delete"}, [&store, &locks](const AppHandle&, bool delete_dirs) {
             return cleanup_error_instances_command(store, locks, delete_dirs);
           })},
      });
}

}  // namespace quenvar::config
