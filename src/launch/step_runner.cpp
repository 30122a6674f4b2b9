/*
 * Drives the steps of each plan in order against one LaunchState. It records every step whose run
 * begins, so the destructor can finish those steps in reverse order.
 */
#include "src/launch/step_runner.h"

namespace quenvar::launch {
namespace {

void open_stages(const PlannedStep& row, const LaunchState& run) {
  for (const StageOpening& opening : row.stages) {
    run.request.events.emit(opening.stage, opening.message ? std::optional(opening.message(run)) : std::nullopt);
  }
}

}  // namespace

StepRunner::~StepRunner() {
  // Walking in reverse runs each step's finish before the finish of any step that began before it.
  for (auto step = started_.rbegin(); step != started_.rend(); ++step) (*step)->finish(run_);
}

tl::expected<void, std::string> StepRunner::run(LaunchPlan plan) {
  // Plans are kept in a std::list, so the steps that started_ points into stay at fixed addresses
  // as later plans are added.
  LaunchPlan& kept = plans_.emplace_back(std::move(plan));
  for (PlannedStep& row : kept.rows()) {
    LaunchStep& step = *row.step;
    const bool stoppable = step.stoppable();
    if (stoppable && run_.stop.stop_requested()) return launch_cancelled();
    open_stages(row, run_);
    // The step is recorded before its run, so a step that fails or is stopped mid-run is still
    // finished.
    started_.push_back(&step);
    StepResult done = step.run(run_, run_.stop);
    // A stop that arrives during the run wins over both the step's success and its error.
    if (stoppable && run_.stop.stop_requested()) return launch_cancelled();
    if (!done) return tl::unexpected(std::move(done.error()));
    // NothingToDo neither prints nor advances the timer, so the next timed step's figure includes
    // this step's time.
    if (*done == StepEnd::Done) {
      for (std::string_view label : step.timing_labels()) run_.request.timer.log(label);
    }
  }
  return {};
}

}  // namespace quenvar::launch
