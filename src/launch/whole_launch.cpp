#include "src/launch/whole_launch.h"

#include "src/launch/launch_plan.h"
#include "src/launch/launch_state.h"
#include "src/launch/step_runner.h"

namespace quenvar::launch {

tl::expected<void, std::string> run_whole_launch(const LaunchEnvironment& env, LaunchRequest& request) {
  LaunchState run{env, request, request.cancel->source.get_token()};
  // One runner for both plans: the instance held in the first stays held through the second.
  StepRunner steps(run);
  // The later steps depend on the loader and on whether the files are ready: both are known
  // only once the instance was found.
  if (auto found = steps.run(make_instance_plan()); !found) return found;
  return steps.run(make_launch_plan(run.config.loader, run.warm, run.services().environment.write_launch_preview));
}

}  // namespace quenvar::launch
