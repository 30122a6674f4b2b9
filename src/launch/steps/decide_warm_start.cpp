// Warm or cold: whether the launch outputs are in place and the install marker still matches.
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"

namespace quenvar::launch::steps {
namespace {

class DecideWarmStart final : public LaunchStep {
 public:
  std::string_view name() const override { return "decide_warm_start"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }

  StepResult run(LaunchState& run, std::stop_token) override {
    run.warm = vornic::launch::decide_warm_start(run.config, run.services().environment.force_install_check,
                                                 run.env.out);
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> decide_warm_start() { return std::make_unique<DecideWarmStart>(); }

}  // namespace quenvar::launch::steps
