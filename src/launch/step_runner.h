#pragma once
// Runs a launch plan: the one place that checks the stop token around each step, sends the
// page's stage events, prints the "[LAUNCH TIMING]" lines and, when the plan ends, finishes the
// steps that began, latest first.

#include "src/launch/launch_plan.h"
#include "src/launch/launch_state.h"

namespace quenvar::launch {

// Before a stoppable step and after its run, a stop request ends the plan with "启动已取消" (the
// step's answer is dropped). The first error ends the plan with that error. Stage events go to
// run.request.events, timing lines to run.request.timer.
tl::expected<void, std::string> run_plan_steps(LaunchPlan& plan, LaunchState& run);

}  // namespace quenvar::launch
