#pragma once
// The apply-update mode: a copy of the launcher replaces the launcher executable by the staged
// one and starts it.

#include "src/app/update_switch.h"

namespace quenvar {

// Runs on the calling thread without window or configuration; returns the process exit code
// (0 when the replacement succeeded and the new launcher was started, else 1).
int run_updater_helper(const UpdateHelperArgs& args);

}  // namespace quenvar
