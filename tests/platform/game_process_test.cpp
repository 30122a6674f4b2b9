// The game's process: output delivered per stream, the exit status, the kill switch, and the
// output still in the pipes when the game has already ended.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

#include "platform/game_process.h"

namespace vornic::platform {
namespace {

struct Output {
  std::mutex mutex;
  std::string out, err;
  GameOutputReceiver receiver() {
    return [this](GameStream s, std::string_view bytes) {
      std::lock_guard lock(mutex);
      (s == GameStream::Stdout ? out : err).append(bytes);
    };
  }
};

GameProcessSpec shell(std::string script) { return {"/bin/sh", {"-c", std::move(script)}, {}, std::nullopt}; }

TEST(GameProcess, DeliversBothStreamsAndTheExitStatus) {
  struct Case {
    const char* script;
    ExitStatus status;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"echo hello; echo oops >&2; exit 3", ExitStatus::exited(3), "hello\n", "oops\n"},
      {"printf 'x'; exit 0", ExitStatus::exited(0), "x", ""},
      {"kill -9 $$", ExitStatus::killed_by_signal(9), "", ""},
  };
  for (const Case& c : cases) {
    auto game = GameProcess::start(shell(c.script));
    ASSERT_TRUE(game) << game.error().message;
    auto kill = KillSwitch::create();
    ASSERT_TRUE(kill);
    Output output;
    auto end = game->watch(output.receiver(), **kill);
    ASSERT_TRUE(end) << end.error().message;
    EXPECT_EQ(end->status, c.status) << c.script;
    EXPECT_FALSE(end->killed);
    EXPECT_EQ(output.out, c.out) << c.script;
    EXPECT_EQ(output.err, c.err) << c.script;
  }
}

TEST(GameProcess, OutputLeftInThePipesAtTheExitIsStillRead) {
  // The exit and the last bytes arrive together; whichever the watch sees first, no byte is lost.
  for (int round = 0; round < 20; ++round) {
    auto game = GameProcess::start(shell("i=0; while [ $i -lt 200 ]; do echo line$i; i=$((i+1)); done >&2; exit 1"));
    ASSERT_TRUE(game);
    auto kill = KillSwitch::create();
    Output output;
    auto end = game->watch(output.receiver(), **kill);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, ExitStatus::exited(1));
    EXPECT_TRUE(output.err.ends_with("line199\n")) << output.err.substr(output.err.size() > 40 ? output.err.size() - 40 : 0);
  }
}

TEST(GameProcess, KillSwitchEndsARunningGame) {
  auto game = GameProcess::start(shell("echo ready; exec sleep 600"));
  ASSERT_TRUE(game);
  auto kill = KillSwitch::create();
  ASSERT_TRUE(kill);
  std::shared_ptr<KillSwitch> switch_ = *kill;
  // Fire once the game has said it runs.
  auto end = game->watch(
      [&](GameStream, std::string_view bytes) {
        if (bytes.find("ready") != std::string_view::npos) switch_->fire();
      },
      *switch_);
  ASSERT_TRUE(end) << end.error().message;
  EXPECT_TRUE(end->killed);
  EXPECT_EQ(end->status, ExitStatus::killed_by_signal(9));
}

TEST(GameProcess, KillFiredBeforeTheWatchStillEndsTheGame) {
  auto game = GameProcess::start(shell("exec sleep 600"));
  ASSERT_TRUE(game);
  auto kill = KillSwitch::create();
  std::thread firing([&] { (*kill)->fire(); });
  firing.join();
  Output output;
  auto end = game->watch(output.receiver(), **kill);
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->killed);
}

TEST(GameProcess, RunsWithTheGivenEnvironmentAndDirectory) {
  auto env = current_environment_without({"HOME"});
  EXPECT_FALSE(env.contains("HOME"));
  env["GAME_MARK"] = "m";
  auto game = GameProcess::start({"/bin/sh", {"-c", "echo \"$GAME_MARK:${HOME-unset}:$(pwd)\""}, "/", env});
  ASSERT_TRUE(game);
  auto kill = KillSwitch::create();
  Output output;
  ASSERT_TRUE(game->watch(output.receiver(), **kill));
  EXPECT_EQ(output.out, "m:unset:/\n");
}

TEST(GameProcess, MissingProgramFailsToStart) {
  auto game = GameProcess::start({"/nonexistent/java", {}, {}, std::nullopt});
  EXPECT_FALSE(game);
}

}  // namespace
}  // namespace vornic::platform
