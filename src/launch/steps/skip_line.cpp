// The line a warm or fast start prints where it leaves work out, so the log shows the choice.
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"

namespace quenvar::launch::steps {
namespace {

class SkipLine final : public LaunchStep {
 public:
  SkipLine(std::string_view name, std::string_view text) : name_(name), text_(text) {}

  std::string_view name() const override { return name_; }

  StepResult run(LaunchState& run, std::stop_token) override {
    run.log("[LAUNCH] " + std::string(text_) + ": " + run.config.game_root.string());
    return StepEnd::Done;
  }

 private:
  std::string_view name_;
  std::string_view text_;
};

}  // namespace

std::unique_ptr<LaunchStep> skip_line(std::string_view name, std::string_view text) {
  return std::make_unique<SkipLine>(name, text);
}

}  // namespace quenvar::launch::steps
