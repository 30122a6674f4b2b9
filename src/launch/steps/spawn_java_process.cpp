// The game's Java process, started with the finished arguments in the game root, without the
// launcher's own secrets in its environment.
#include <system_error>

#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-core/child_environment.h"
#include "vornic-java/error.h"

namespace quenvar::launch::steps {
namespace {

namespace fs = std::filesystem;
namespace platform = vornic::platform;

class SpawnJavaProcess final : public LaunchStep {
 public:
  std::string_view name() const override { return "spawn_java_process"; }

  StepResult run(LaunchState& run, std::stop_token) override {
    std::error_code ec;
    if (!fs::exists(run.java, ec)) {
      return tl::unexpected("启动 Java 进程失败: " + vornic::java::java_runtime_not_found(run.java).message);
    }
    auto game = run.services().start_game({run.java, run.args, run.config.game_root,
                                           vornic::core::child_environment()});
    // The game was started (or could not be): its files may change again.
    run.instance_lock.reset();
    if (!game) return tl::unexpected("启动 Java 进程失败: " + vornic::java::java_runtime_spawn(game.error().message).message);
    run.game.emplace(std::move(*game));
    return StepEnd::Done;
  }

  // A game the launch did not hand to its watchers (the launch was stopped or failed after the
  // start) must not run on unwatched.
  void finish(LaunchState& run) override {
    if (run.game) (void)run.game->kill_and_wait();
    run.game.reset();
  }
};

}  // namespace

std::unique_ptr<LaunchStep> spawn_java_process() { return std::make_unique<SpawnJavaProcess>(); }

}  // namespace quenvar::launch::steps
