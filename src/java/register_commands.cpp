#include "src/java/register_commands.h"

#include <string>

#include "src/java/java_commands.h"

namespace quenvar::java {

Registration register_commands(CommandTable& table, const Services& services) {
  vornic::platform::ProcessLauncher& launcher = services.processes;
  return register_rows(
      table, {
                 {"get_java_versions", without_args([&launcher](const AppHandle&) {
                    return get_java_versions(java_command_context(launcher));
                  })},
                 {"validate_java", with_args<std::string>({"javaPath"}, [&launcher](const AppHandle&, std::string path) {
                    return validate_java(java_command_context(launcher), path);
                  })},
             });
}

}  // namespace quenvar::java
