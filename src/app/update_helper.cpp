#include "src/app/update_helper.h"

#include "src/app/startup.h"

namespace quenvar {

// The replacement belongs to the launcher-update subsystem, which this build does not have yet;
// saying so beats a silent start of the launcher the caller meant to replace.
int run_updater_helper(const UpdateHelperArgs&) {
  error_line("[ERROR] the apply-update mode is not available in this build");
  return 1;
}

}  // namespace quenvar
