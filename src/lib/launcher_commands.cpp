#include "src/lib/command_rows.h"

namespace quenvar {

CommandTable launcher_command_table() {
  CommandTable table;
  register_shell_commands(table);
  register_config_commands(table);
  register_java_commands(table);
  register_update_commands(table);
  return table;
}

}  // namespace quenvar
