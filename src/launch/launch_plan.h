#pragma once
// A launch plan: the steps of a launch in order, each with the page's stages that begin with it.
// make_instance_plan finds the instance and decides warm or cold; make_launch_plan then lists
// every later step, choosing the warm, cold, Forge and NeoForge ones in one place.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/launch/launch_progress.h"
#include "src/launch/launch_step.h"
#include "vornic-launch/launch/warm_start.h"
#include "vornic-loaders/loader.h"

namespace quenvar::launch {

// A stage event sent as a step begins; `message`, when set, replaces the table's text.
struct StageOpening {
  LaunchStage stage;
  std::function<std::string(const LaunchState&)> message;
};

struct PlannedStep {
  std::vector<StageOpening> stages;
  std::unique_ptr<LaunchStep> step;
};

class LaunchPlan {
 public:
  // `stage` begins with the next step added.
  LaunchPlan& stage(LaunchStage stage, std::function<std::string(const LaunchState&)> message = {});
  LaunchPlan& step(std::unique_ptr<LaunchStep> step);

  std::vector<PlannedStep>& rows() { return rows_; }
  std::vector<std::string_view> names() const;

 private:
  std::vector<StageOpening> pending_;
  std::vector<PlannedStep> rows_;
};

// The instance folder, found and held (the instance's lock, kept by the launch until its game was
// started), its launch configuration and the warm decision: what the rest of the plan is chosen
// by.
LaunchPlan make_instance_plan();

// Every step after make_instance_plan's, for an instance of `loader` with these warm flags; the
// preview of the arguments is written when `write_preview` (the LAUNCHER_WRITE_PREVIEW switch).
LaunchPlan make_launch_plan(vornic::loaders::Loader loader, const vornic::launch::WarmFlags& warm,
                            bool write_preview);

}  // namespace quenvar::launch
