// A DLC change that a killed process left half made, finished or undone before the game can see
// the instance: the launch's step right after the instance is held.
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-packs/dlc/dlc_operations.h"

namespace quenvar::launch::steps {
namespace {

// As the next DLC command would, under the instance lock the launch holds already. A change that
// cannot be settled now (a place that fails for now: a read-only folder, a full disk) stays
// recorded for the next DLC command, which answers its error; the launch logs it and starts the
// game, which never depends on a DLC change.
class RecoverDlcChanges final : public LaunchStep {
 public:
  std::string_view name() const override { return "recover_dlc_changes"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }

  StepResult run(LaunchState& run, std::stop_token) override {
    auto recovered = vornic::packs::recover_unfinished_dlc_changes(
        run.instance_dir, [&run](std::string_view line) { run.log(std::string(line)); });
    if (!recovered) run.log("[DLC] " + recovered.error().message);
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> recover_dlc_changes() { return std::make_unique<RecoverDlcChanges>(); }

}  // namespace quenvar::launch::steps
