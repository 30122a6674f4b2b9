#pragma once
// Runs the plans of a launch: the one place that checks the stop token around each step, sends
// the page's stage events, prints the "[LAUNCH TIMING]" lines and, when the launch ends, finishes
// the steps that began, latest first.

#include <list>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "src/launch/launch_plan.h"
#include "src/launch/launch_state.h"

namespace quenvar::launch {

// One runner per launch, for all its plans in turn: a step that owns work (the instance lock)
// holds it into the later plans, and every step that began in any of them is finished once, latest
// first, when the runner ends, whichever way the launch ended.
class StepRunner {
 public:
  explicit StepRunner(LaunchState& run) : run_(run) {}
  StepRunner(const StepRunner&) = delete;
  StepRunner& operator=(const StepRunner&) = delete;
  ~StepRunner();

  // Before a stoppable step and after its run, a stop request ends the plan with "启动已取消" (the
  // step's answer is dropped). The first error ends the plan with that error. Stage events go to
  // run.request.events, timing lines to run.request.timer. The plan's steps live as long as the
  // runner.
  tl::expected<void, std::string> run(LaunchPlan plan);

 private:
  LaunchState& run_;
  std::list<LaunchPlan> plans_;
  std::vector<LaunchStep*> started_;
};

}  // namespace quenvar::launch
