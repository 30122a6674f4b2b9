// The started game handed to its watchers: its kill switch in the slot, the slot freed, the
// started notice and the exit watcher running. A stop request from here on is the watchers'.
#include "src/launch/game_watch.h"
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-java/error.h"

namespace quenvar::launch::steps {
namespace {

namespace platform = vornic::platform;

class AttachKillSwitch final : public LaunchStep {
 public:
  std::string_view name() const override { return "attach_kill_switch"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }
  bool stoppable() const override { return false; }

  StepResult run(LaunchState& run, std::stop_token) override {
    auto kill = platform::KillSwitch::create();
    if (!kill) return tl::unexpected("启动 Java 进程失败: " + vornic::java::java_runtime_spawn(kill.error().message).message);
    run.kill = *kill;
    // Cancelled after the game started but before the switch was stored: the canceller found no
    // switch to fire, so the launch ends here and the spawn step's finish kills the game.
    if (!run.env.slot->attach_kill(*run.request.cancel, run.kill)) return launch_cancelled();
    return StepEnd::Done;
  }
};

class HandOverGame final : public LaunchStep {
 public:
  std::string_view name() const override { return "hand_over_game"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }
  bool stoppable() const override { return false; }

  StepResult run(LaunchState& run, std::stop_token) override {
    run.env.slot->clear(*run.request.cancel);
    platform::GameProcess game = std::move(*run.game);
    run.game.reset();
    quenvar::launch::hand_over_game(std::move(game), run.kill,
                                    GameHandOver{run.request.events, run.request.cancel, run.env.slot, run.env.out,
                                                 run.env.started_delay, run.env.echo});
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> attach_kill_switch() { return std::make_unique<AttachKillSwitch>(); }
std::unique_ptr<LaunchStep> hand_over_game() { return std::make_unique<HandOverGame>(); }

}  // namespace quenvar::launch::steps
