#include "src/launch/launch_pipeline.h"

#include "src/launch/launch_plan.h"
#include "src/launch/launch_run.h"
#include "src/launch/launch_runner.h"

namespace quenvar::launch {

tl::expected<void, std::string> run_launch(const LaunchEnvironment& env, LaunchRequest& request) {
  LaunchRun run{env, request, request.cancel->source.get_token()};
  // The later steps depend on the loader and on whether the files are ready: both are known
  // only once the instance was found.
  LaunchPlan instance = make_instance_plan();
  if (auto found = run_launch_plan(instance, run); !found) return found;
  LaunchPlan launch = make_launch_plan(run.config.loader, run.warm, run.services().environment.write_launch_preview);
  return run_launch_plan(launch, run);
}

}  // namespace quenvar::launch
