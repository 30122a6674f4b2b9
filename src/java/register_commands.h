#pragma once
// The java subsystem's rows of the command table: get_java_versions and validate_java.

#include "src/bridge/command_rows.h"

namespace quenvar::java {

Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::java
