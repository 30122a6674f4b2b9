/*
 * Tests run_capture, which starts a process through a launcher, collects its standard output and
 * standard error as text, and returns either the exit status or an error with an errno code. A
 * real launcher runs shell commands. A fake launcher replays a scripted FakeRun so the spawned
 * spec, kills and spawn failures can be checked without a real child.
 */
#include "platform/run_capture.h"

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

#include "tests/fakes/fake_process_launcher.h"
#include "tests/fakes/sh_process.h"

namespace vornic::platform {
namespace {
using fakes::FakeProcessLauncher;
using fakes::FakeRun;
using fakes::sh_process;
using std::chrono::milliseconds;

TEST(RunCapture, CollectsBothStreamsAndTheExitCode) {
  RealProcessLauncher launcher;
  // The script exits with 2, yet the run still succeeds: a non-zero exit comes back as a status,
  // not as an error.
  auto run = run_capture(launcher, sh_process("echo out; echo err >&2; exit 2"), milliseconds(60000));
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->status, ExitStatus::exited(2));
  EXPECT_EQ(run->stdout_text, "out\n");
  EXPECT_EQ(run->stderr_text, "err\n");
}

TEST(RunCapture, OverridesPipeSettingsOfTheSpec) {
  // Callers pass a plain invocation; merged or uncollected streams would break version probes.
  FakeProcessLauncher launcher;
  // The expectation below reads this single line back from stderr_text with a trailing newline
  // added.
  launcher.set_default_run(FakeRun{ExitStatus::exited(0), {}, {"openjdk version \"17.0.9\""}, false, std::nullopt});
  ProcessSpec invocation;
  invocation.program = "/usr/lib/jvm/java-17/bin/java";
  invocation.args = {"-version"};
  // Both settings are the opposite of what run_capture needs, so the checks on the spawned spec
  // show they were replaced, not kept.
  invocation.merge_stderr = true;
  invocation.on_stderr_line = [](std::string_view) {};
  auto run = run_capture(launcher, invocation, milliseconds(1000));
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->stderr_text, "openjdk version \"17.0.9\"\n");
  auto spawned = launcher.spawned();
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].args, (std::vector<std::string>{"-version"}));
  EXPECT_TRUE(spawned[0].pipe_stdout && spawned[0].pipe_stderr);
  EXPECT_FALSE(spawned[0].merge_stderr);
}

TEST(RunCapture, KillsAChildThatOverrunsOrIsCancelled) {
  struct Case {
    std::string_view name;
    bool cancelled;
    int code;
  };
  // A passing deadline must give ETIMEDOUT; a stop requested before the call must give ECANCELED.
  const Case cases[] = {{"time-out", false, ETIMEDOUT}, {"cancelled", true, ECANCELED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("real process");
      RealProcessLauncher launcher;
      std::stop_source stop;
      // The stop is requested before the call, and the 60-second time-out keeps the deadline from
      // being what ends the cancelled case.
      if (c.cancelled) stop.request_stop();
      ProcessSpec invocation;
      invocation.program = "/bin/sleep";
      invocation.args = {"30"};
      // In the time-out case, a 20 ms deadline against a 30-second sleep means only the deadline
      // can end the run.
      auto run = run_capture(launcher, invocation, milliseconds(c.cancelled ? 60000 : 20), stop.get_token());
      ASSERT_FALSE(run);
      EXPECT_EQ(run.error().code, c.code) << run.error().message;
    }
    {
      SCOPED_TRACE("fake process");
      FakeProcessLauncher launcher;
      FakeRun hangs;
      hangs.runs_until_killed = true;
      launcher.set_default_run(hangs);
      std::stop_source stop;
      if (c.cancelled) stop.request_stop();
      auto run = run_capture(launcher, sh_process("x"), milliseconds(c.cancelled ? 60000 : 1), stop.get_token());
      ASSERT_FALSE(run);
      EXPECT_EQ(run.error().code, c.code) << run.error().message;
      // The fake child runs until killed, so ending the run must have killed it at least once.
      EXPECT_GE(launcher.kill_count(), 1u);
    }
  }
}

TEST(RunCapture, RefusesAChildPrintingPastTheBound) {
  struct Case {
    std::string_view name;
    std::string script;
    bool refused;
  };
  const Case cases[] = {
      {"prints without end", "exec yes", true},
      {"one huge line on standard error", "head -c 100000000 /dev/zero | tr '\\0' x >&2", true},
      {"one byte past the bound", "head -c 1001 /dev/zero | tr '\\0' x", true},
      {"exactly the bound", "head -c 1000 /dev/zero | tr '\\0' x >&2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RealProcessLauncher launcher;
    ProcessSpec invocation = sh_process(c.script);
    // With a bound of 1000, 1001 bytes is refused and exactly 1000 is accepted, so the bound is
    // inclusive.
    invocation.collect_limit = 1000;
    auto run = run_capture(launcher, invocation, milliseconds(60000));
    if (c.refused) {
      ASSERT_FALSE(run);
      EXPECT_EQ(run.error().code, EMSGSIZE) << run.error().message;
      EXPECT_EQ(run.error().message, "/bin/sh printed more than 1000 bytes");
    } else {
      ASSERT_TRUE(run) << run.error().message;
      EXPECT_EQ(run->stderr_text, std::string(1000, 'x'));
    }
  }
}

TEST(RunCapture, PassesASpawnFailureOn) {
  FakeProcessLauncher launcher;
  FakeRun fails;
  // The spawn error comes back with its code unchanged, and the attempt is still recorded once.
  fails.spawn_error = Error{ENOENT, "cannot start /x/java: No such file or directory"};
  launcher.set_default_run(fails);
  auto run = run_capture(launcher, sh_process("x"), milliseconds(1000));
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, ENOENT);
  EXPECT_EQ(launcher.spawned().size(), 1u);
}

}  // namespace
}  // namespace vornic::platform
