#pragma once
// The launcher's process entry.

namespace quenvar {

// Decides between the apply-update mode and a normal start, builds the shell and runs its event
// loop. Returns the process exit code: the apply-update mode's code, 0 after handing over to the
// running launcher, 101 when the application context cannot be built, 1 when the shell cannot
// be built, else the code the shell ends with.
int program_main(int argc, char** argv);

}  // namespace quenvar
