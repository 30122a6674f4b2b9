#include "src/launch/step_runner.h"

namespace quenvar::launch {
namespace {

// Finishes the steps that began, latest first, whatever way the plan ends.
class StartedSteps {
 public:
  explicit StartedSteps(LaunchState& run) : run_(run) {}
  StartedSteps(const StartedSteps&) = delete;
  StartedSteps& operator=(const StartedSteps&) = delete;
  ~StartedSteps() {
    for (auto step = started_.rbegin(); step != started_.rend(); ++step) (*step)->finish(run_);
  }
  void add(LaunchStep& step) { started_.push_back(&step); }

 private:
  LaunchState& run_;
  std::vector<LaunchStep*> started_;
};

void open_stages(const PlannedStep& row, const LaunchState& run) {
  for (const StageOpening& opening : row.stages) {
    run.request.events.emit(opening.stage, opening.message ? std::optional(opening.message(run)) : std::nullopt);
  }
}

}  // namespace

tl::expected<void, std::string> run_plan_steps(LaunchPlan& plan, LaunchState& run) {
  StartedSteps started(run);
  for (PlannedStep& row : plan.rows()) {
    LaunchStep& step = *row.step;
    const bool stoppable = step.stoppable();
    if (stoppable && run.stop.stop_requested()) return launch_cancelled();
    open_stages(row, run);
    started.add(step);
    StepResult done = step.run(run, run.stop);
    if (stoppable && run.stop.stop_requested()) return launch_cancelled();
    if (!done) return tl::unexpected(std::move(done.error()));
    if (*done == StepEnd::Done) {
      for (std::string_view label : step.timing_labels()) run.request.timer.log(label);
    }
  }
  return {};
}

}  // namespace quenvar::launch
