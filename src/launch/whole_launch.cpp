#include "src/launch/whole_launch.h"

#include "src/launch/launch_plan.h"
#include "src/launch/launch_state.h"
#include "src/launch/step_runner.h"

namespace quenvar::launch {

tl::expected<void, std::string> run_whole_launch(const LaunchEnvironment& env, LaunchRequest& request) {
  LaunchState run{env, request, request.cancel->source.get_token()};
  // The later steps depend on the loader and on whether the files are ready: both are known
  // only once the instance was found.
  LaunchPlan instance = make_instance_plan();
  if (auto found = run_plan_steps(instance, run); !found) return found;
  LaunchPlan launch = make_launch_plan(run.config.loader, run.warm, run.services().environment.write_launch_preview);
  return run_plan_steps(launch, run);
}

}  // namespace quenvar::launch
