#include "src/java/register_commands.h"

#include <string>

#include "src/java/java_commands.h"

namespace quenvar::java {

Registration register_commands(CommandTable& table, const Services& services) {
  vornic::platform::ProcessLauncher& launcher = services.processes;
  ConfigStore& config = services.config;
  const EnvironmentSwitches& environment = services.environment;
  const std::vector<std::filesystem::path>& roots = services.java_install_roots;
  return register_rows(
      table, {
                 {"get_java_versions", without_args([&launcher, &config, &environment, &roots](const AppHandle&) {
                    return get_java_versions(java_command_context(launcher, config, environment, roots));
                  })},
                 {"validate_java", with_args<std::string>({"javaPath"}, [&launcher, &config, &environment, &roots](const AppHandle&, std::string path) {
                    return validate_java(java_command_context(launcher, config, environment, roots), path);
                  })},
             });
}

}  // namespace quenvar::java
