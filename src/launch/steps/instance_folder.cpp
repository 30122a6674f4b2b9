// The instance's folder, found through its record and then held: the launch's first steps, before
// any step that can write into the instance or its alias.
#include "src/config/instance_dirs.h"
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"

namespace quenvar::launch::steps {
namespace {

// The record as it stands now, under the configuration's lock: an instance deleted since the
// launch began is not found, and its folder is not made again.
class FindInstanceFolder final : public LaunchStep {
 public:
  std::string_view name() const override { return "find_instance_folder"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }

  StepResult run(LaunchState& run, std::stop_token) override {
    auto dir = resolve_found_instance_dir(run.services().config, run.request.instance_id);
    if (!dir) return tl::unexpected(dir.error());
    run.instance_dir = *dir;
    return StepEnd::Done;
  }
};

// Held until the game was started (spawn_java_process lets it go then) or the launch ended, so
// no install, update, repair, DLC change or delete meets the launch's writes. Taken without the
// configuration's lock: a delete holds that one and only tries this.
class LockInstance final : public LaunchStep {
 public:
  std::string_view name() const override { return "lock_instance"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }

  // Waits for the lock or for a stop, whichever comes first.
  StepResult run(LaunchState& run, std::stop_token stop) override {
    run.instance_lock = run.services().instance_locks.lock_until(run.instance_dir, stop);
    if (!run.instance_lock) return launch_cancelled();
    // A delete that ran after the folder was found took it: nothing is written into it again.
    if (auto here = check_instance_not_deleted(run.instance_dir); !here) return tl::unexpected(here.error());
    return StepEnd::Done;
  }

  void finish(LaunchState& run) override { run.instance_lock.reset(); }
};

}  // namespace

std::unique_ptr<LaunchStep> find_instance_folder() { return std::make_unique<FindInstanceFolder>(); }
std::unique_ptr<LaunchStep> lock_instance() { return std::make_unique<LockInstance>(); }

}  // namespace quenvar::launch::steps
