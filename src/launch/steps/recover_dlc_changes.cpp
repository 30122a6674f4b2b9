// A DLC change that a killed process left half made, finished or undone before the game can see
// the instance: the launch's step right after the instance is held.
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-packs/dlc_operations.h"

namespace quenvar::launch::steps {
namespace {

// As the next DLC command would, under the instance lock the launch holds already; a change that
// cannot be settled fails the launch with the DLC command's text, so the game never starts over it.
class RecoverDlcChanges final : public LaunchStep {
 public:
  std::string_view name() const override { return "recover_dlc_changes"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }

  StepResult run(LaunchState& run, std::stop_token) override {
    auto recovered = vornic::packs::recover_unfinished_dlc_changes(
        run.instance_dir, [&run](std::string_view line) { run.log(std::string(line)); });
    if (!recovered) return tl::unexpected(recovered.error().message);
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> recover_dlc_changes() { return std::make_unique<RecoverDlcChanges>(); }

}  // namespace quenvar::launch::steps
