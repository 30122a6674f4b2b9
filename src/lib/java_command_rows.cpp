#include <string>

#include "platform/process_launcher.h"
#include "src/lib/command_rows.h"
#include "src/lib/java_commands.h"

namespace quenvar {

void register_java_commands(CommandTable& table) {
  // Probes start real processes; one launcher serves every call for the life of the process.
  static vornic::platform::RealProcessLauncher launcher;
  table.set("get_java_versions", without_args([](const AppHandle&) {
              return get_java_versions(java_command_context(launcher));
            }));
  table.set("validate_java", with_args<std::string>({"javaPath"}, [](const AppHandle&, std::string path) {
              return validate_java(java_command_context(launcher), path);
            }));
}

}  // namespace quenvar
