#include "src/launch/game_watch.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "vornic-java/error.h"
#include "vornic-launch/launch/recent_output.h"

namespace quenvar::launch {
namespace {

namespace platform = vornic::platform;

// Shared by the two tasks: the first to report owns the report on how the start went.
struct Outcome {
  std::atomic<bool> reported{false};
  std::mutex mutex;
  std::condition_variable ended;
  bool watch_over = false;
};

void notify_game_started(const std::shared_ptr<Outcome>& outcome, const GameHandOver& h, pid_t pid) {
  {
    std::unique_lock lock(outcome->mutex);
    // An early end of the watch wakes the notice: it then has nothing left to say.
    outcome->ended.wait_for(lock, h.started_delay, [&] { return outcome->watch_over; });
  }
  if (h.cancel && h.cancel->requested()) return;
  if (outcome->reported.exchange(true)) return;
  h.events.emit(LaunchStage::Started, "游戏进程已启动，PID " + std::to_string(pid));
  if (h.cancel) h.slot->clear(*h.cancel);
}

void watch_game_exit(platform::GameProcess game, const std::shared_ptr<platform::KillSwitch>& kill,
                     const std::shared_ptr<Outcome>& outcome, const GameHandOver& h) {
  vornic::launch::RecentOutput recent;
  auto end = game.watch(
      [&](platform::GameStream stream, std::string_view bytes) {
        std::string text = recent.record(stream == platform::GameStream::Stdout ? "stdout" : "stderr", bytes);
        if (h.echo) h.echo(text);
      },
      *kill);

  if (h.cancel && h.cancel->requested()) {
    h.cancel->wait_for_announcement();
    outcome->reported.exchange(true);
    h.events.emit(LaunchStage::Cancelled);
    h.slot->clear(*h.cancel);
  } else {
    const bool already = outcome->reported.exchange(true);
    if (auto failure = game_end_failure(end)) {
      const std::string text = recent.error_with_recent_output(*failure);
      h.out("游戏运行出错: " + text);
      if (!already) {
        h.events.emit(LaunchStage::Failed, std::nullopt, text);
        if (h.cancel) h.slot->clear(*h.cancel);
      }
    } else {
      h.out("游戏运行结束");
      if (!already) {
        h.events.emit(LaunchStage::Completed);
        if (h.cancel) h.slot->clear(*h.cancel);
      }
    }
  }
  std::lock_guard lock(outcome->mutex);
  outcome->watch_over = true;
  outcome->ended.notify_all();
}

}  // namespace

std::optional<std::string> game_end_failure(const platform::Result<platform::GameEnd>& end) {
  if (!end) return vornic::java::java_runtime_spawn(end.error().message).message;
  if (end->killed) return std::nullopt;
  if (auto code = end->status.exit_code()) {
    if (*code == 0 || static_cast<std::uint32_t>(*code) == 0xC0000409u) return std::nullopt;
    return vornic::java::java_runtime_exit_code(*code).message;
  }
  return vornic::java::java_runtime_signal().message;
}

void hand_over_game(platform::GameProcess game, std::shared_ptr<platform::KillSwitch> kill, GameHandOver hand_over) {
  auto outcome = std::make_shared<Outcome>();
  auto shared = std::make_shared<const GameHandOver>(std::move(hand_over));
  const pid_t pid = game.pid();
  if (shared->events.instance_id) {
    std::thread([outcome, shared, pid] { notify_game_started(outcome, *shared, pid); }).detach();
  }
  std::thread([game = std::move(game), kill = std::move(kill), outcome, shared]() mutable {
    watch_game_exit(std::move(game), kill, outcome, *shared);
  }).detach();
}

}  // namespace quenvar::launch
