#pragma once
// The program's way into the apply-update mode: hands the paths of the command line's switch
// (`update_switch.h`) to the executable swap (`src/updates/executable_swap.h`) with the real
// detached start.

#include "src/app/update_switch.h"

namespace quenvar {

// Runs on the calling thread without window or configuration; returns the process exit code
// (0 when the replacement succeeded and the new launcher was started, else 1).
int run_apply_update_mode(const UpdateHelperArgs& args);

}  // namespace quenvar
