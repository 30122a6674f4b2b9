/*
 * Builds one launch environment per registration and hands it by shared pointer to the launch_game
 * and cancel_launch_command rows, so both commands see the same launch slot and loader caches.
 * Each row reads an instanceId argument as uint32 and forwards it to its command.
 */
#include "src/launch/register_commands.h"

#include <cstdlib>

#include "src/launch/launch_commands.h"

namespace quenvar::launch {

namespace {

// The launch rows over the environment the commands share.
Registration register_launch_rows(CommandTable& table, std::shared_ptr<LaunchEnvironment> env) {
  return register_rows(
      table, {
                 {"launch_game", with_args<std::uint32_t>({"instanceId"}, [env](const AppHandle& app, std::uint32_t id) {
                    // The lambda captures env by value, keeping the environment alive for as long
                    // as the table holds the row.
                    return launch_game(*env, app, id);
                  })},
                 {"cancel_launch_command",
                  with_args<std::uint32_t>({"instanceId"}, [env](const AppHandle& app, std::uint32_t id) {
                    return cancel_launch_command(*env, app, id);
                  })},
             });
}

}  // namespace

Registration register_commands(CommandTable& table, const Services& services) {
  return register_launch_rows(table, make_launch_environment(services));
}

std::shared_ptr<LaunchEnvironment> make_launch_environment(const Services& services) {
  auto env = std::make_shared<LaunchEnvironment>();
  // Only a pointer to the services is kept, so the services must outlive the environment and every
  // launch made from it.
  env->services = &services;
  // One slot per environment is what lets a cancel from one row reach a launch started by the
  // other.
  env->slot = std::make_shared<LaunchSlot>();
  env->host = vornic::platform::host_platform();
  env->loaders = std::make_shared<vornic::loaders::LoaderExtensions>(
      vornic::loaders::LoaderEnvironment{services.endpoints, env->host, &services.http}, services.clock);
  env->out = services.log;
  env->errors = services.errors;
  // Without stream_game_logs, echo stays default-constructed.
  if (services.environment.stream_game_logs) env->echo = services.game_output_echo;
  return env;
}

}  // namespace quenvar::launch
