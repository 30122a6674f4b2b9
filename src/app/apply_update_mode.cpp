#include "src/app/apply_update_mode.h"

#include "platform/process_launcher.h"
#include "src/updates/executable_swap.h"

namespace quenvar {

int run_apply_update_mode(const UpdateHelperArgs& args) {
  return updates::swap_executable_on_disk(
      updates::UpdaterPaths{args.source, args.target, args.backup, args.log}, args.wait_pid,
      vornic::platform::spawn_detached);
}

}  // namespace quenvar
