#include "platform/process_launcher.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/signals.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/sh_process.h"

namespace vornic::platform {
namespace {
namespace fs = std::filesystem;
using fakes::ScopedEnv;
using fakes::ScopedTempDir;
using fakes::sh_process;

std::unique_ptr<Process> start(ProcessSpec invocation) {
  RealProcessLauncher launcher;
  auto process = launcher.spawn(std::move(invocation));
  EXPECT_TRUE(process) << process.error().message;
  return process ? std::move(*process) : nullptr;
}

// Collects lines from a reader thread.
struct Lines {
  std::mutex mutex;
  std::vector<std::string> lines;
  LineCallback callback() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    };
  }
};

TEST(RealProcessLauncher, ReportsExitCodesAndDeathsBySignal) {
  struct Case {
    std::string_view name;
    std::string script;
    ExitStatus expected;
    std::string_view text;
  };
  const Case cases[] = {
      {"success", "exit 0", ExitStatus::exited(0), "exit code 0"},
      {"exit code 3", "exit 3", ExitStatus::exited(3), "exit code 3"},
      {"killed by SIGKILL", "kill -9 $$", ExitStatus::killed_by_signal(9), "terminated by signal 9"},
      {"killed by SIGTERM", "kill -TERM $$", ExitStatus::killed_by_signal(15), "terminated by signal 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = start(sh_process(c.script));
    ASSERT_TRUE(p);
    ExitStatus status = p->wait();
    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(status.text(), c.text);
    EXPECT_EQ(status.success(), c.expected == ExitStatus::exited(0));
  }
}

TEST(RealProcessLauncher, ArgumentsArriveIntactWithoutAShell) {
  const std::vector<std::string> args = {
      "two words", "it's", "\"quoted\"", "$HOME", "`id`", "; rm -rf x", "*", "", "back\\slash", "naïve",
  };
  ProcessSpec invocation;
  invocation.program = "/usr/bin/printf";
  invocation.args = {"%s\\n"};
  invocation.args.insert(invocation.args.end(), args.begin(), args.end());
  invocation.pipe_stdout = true;
  auto p = start(invocation);
  ASSERT_TRUE(p);
  std::string expected;
  for (const auto& a : args) expected += a + "\n";
  EXPECT_EQ(p->read_all_stdout(), expected);
  EXPECT_EQ(p->wait(), ExitStatus::exited(0));
}

TEST(RealProcessLauncher, EnvironmentIsReplacedOrInherited) {
  ScopedEnv marker("PLATFORM_TEST_MARKER", "inherited");
  struct Case {
    std::string_view name;
    std::optional<std::map<std::string, std::string>> env;
    std::string expected_env;  // sorted output of /usr/bin/env
    bool has_marker;
  };
  const Case cases[] = {
      {"replaced", std::map<std::string, std::string>{{"A", "1"}, {"B", "two words"}}, "A=1\nB=two words\n",
       false},
      {"replaced by nothing", std::map<std::string, std::string>{}, "", false},
      {"inherited", std::nullopt, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessSpec invocation;
    invocation.program = "/usr/bin/env";
    invocation.env = c.env;
    invocation.pipe_stdout = true;
    auto p = start(invocation);
    ASSERT_TRUE(p);
    std::string out = p->read_all_stdout();
    p->wait();
    if (c.has_marker) {
      EXPECT_NE(out.find("PLATFORM_TEST_MARKER=inherited\n"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, c.expected_env);
    }
  }
}

TEST(RealProcessLauncher, RunsInTheGivenDirectoryWithStdinFromDevNull) {
  ScopedTempDir dir;
  ProcessSpec invocation = sh_process("pwd; readlink /proc/self/fd/0");
  invocation.cwd = dir.path();
  invocation.pipe_stdout = true;
  auto p = start(invocation);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->read_all_stdout(), fs::canonical(dir.path()).string() + "\n/dev/null\n");
}

TEST(RealProcessLauncher, DeliversLinesPerStreamOrMerged) {
  const std::string script = "echo out1; echo err1 >&2; echo out2; printf 'no newline'";
  {
    SCOPED_TRACE("separate streams");
    Lines out, err;
    ProcessSpec invocation = sh_process(script);
    invocation.pipe_stdout = invocation.pipe_stderr = true;
    invocation.on_stdout_line = out.callback();
    invocation.on_stderr_line = err.callback();
    auto p = start(invocation);
    ASSERT_TRUE(p);
    p->wait();
    EXPECT_EQ(out.lines, (std::vector<std::string>{"out1", "out2", "no newline"}));
    EXPECT_EQ(err.lines, (std::vector<std::string>{"err1"}));
    EXPECT_EQ(p->read_all_stdout(), "");  // went to the callback
  }
  {
    SCOPED_TRACE("merged into stdout");
    Lines out;
    ProcessSpec invocation = sh_process(script);
    invocation.pipe_stdout = invocation.merge_stderr = true;
    invocation.on_stdout_line = out.callback();
    auto p = start(invocation);
    ASSERT_TRUE(p);
    p->wait();
    EXPECT_EQ(out.lines, (std::vector<std::string>{"out1", "err1", "out2", "no newline"}));
  }
}

TEST(RealProcessLauncher, DrainsBothPipesSoAChattyChildNeverBlocks) {
  // Far more than a pipe buffer on each stream, written stderr-first.
  ProcessSpec invocation = sh_process("head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero");
  invocation.pipe_stdout = invocation.pipe_stderr = true;
  auto p = start(invocation);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->wait(), ExitStatus::exited(0));
  EXPECT_EQ(p->read_all_stdout().size(), 2000000u);
  EXPECT_EQ(p->read_all_stderr().size(), 3000000u);
}

TEST(RealProcessLauncher, ACollectedStreamStopsTheChildPastItsBound) {
  struct Case {
    std::string_view name;
    std::string script;
    ExitStatus status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"prints without end", "exec yes", ExitStatus::killed_by_signal(SIGKILL), [] {
         std::string lines;
         while (lines.size() < 1000) lines += "y\n";
         return lines;
       }(), ""},
      {"one huge line", "head -c 100000000 /dev/zero | tr '\\0' x >&2", ExitStatus::killed_by_signal(SIGKILL),
       "", std::string(1000, 'x')},
      {"exactly the bound", "head -c 1000 /dev/zero | tr '\\0' x", ExitStatus::exited(0), std::string(1000, 'x'),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessSpec invocation = sh_process(c.script);
    invocation.pipe_stdout = invocation.pipe_stderr = true;
    invocation.collect_limit = 1000;
    auto p = start(invocation);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->wait(), c.status);
    EXPECT_EQ(p->read_all_stdout(), c.out);
    EXPECT_EQ(p->read_all_stderr(), c.err);
  }
}

TEST(RealProcessLauncher, KillEndsASleepingChild) {
  ProcessSpec invocation;
  invocation.program = "/bin/sleep";
  invocation.args = {"30"};
  invocation.pipe_stdout = true;
  auto p = start(invocation);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->wait_for(std::chrono::milliseconds(1)), std::nullopt);
  p->kill();
  EXPECT_EQ(p->wait(), ExitStatus::killed_by_signal(SIGKILL));
  p->kill();  // after the exit: harmless
}

TEST(RealProcessLauncher, StopRequestKillsTheChild) {
  struct Case {
    std::string_view name;
    bool stop_before_wait;
  };
  for (const Case c : {Case{"stop already requested", true}, Case{"stop while waiting", false}}) {
    SCOPED_TRACE(c.name);
    std::stop_source stop;
    ProcessSpec invocation = sh_process("echo ready; exec sleep 30");
    invocation.pipe_stdout = true;
    invocation.on_stdout_line = [&](std::string_view line) {
      if (line == "ready") stop.request_stop();
    };
    if (c.stop_before_wait) stop.request_stop();
    auto p = start(invocation);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->wait(stop.get_token()), ExitStatus::killed_by_signal(SIGKILL));
  }
}

TEST(RealProcessLauncher, KillReachesTheChildsOwnChildren) {
  // Both the shell and its background sleep inherit the write end of this pipe; the read
  // sees end-of-file only once both are gone (a surviving sleep would hang this test).
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::promise<void> started;
  ProcessSpec invocation = sh_process("sleep 3000 & echo started; wait");
  invocation.pipe_stdout = true;
  invocation.on_stdout_line = [&](std::string_view) { started.set_value(); };
  auto p = start(invocation);
  ::close(fds[1]);
  ASSERT_TRUE(p);
  started.get_future().wait();
  p->kill();
  EXPECT_EQ(p->wait(), ExitStatus::killed_by_signal(SIGKILL));
  char byte;
  EXPECT_EQ(::read(fds[0], &byte, 1), 0);
  ::close(fds[0]);
}

TEST(RealProcessLauncher, ChildGetsDefaultSigpipeThoughWeIgnoreIt) {
  ignore_sigpipe();
  ProcessSpec invocation = sh_process("grep SigIgn /proc/self/status");
  invocation.pipe_stdout = true;
  auto p = start(invocation);
  ASSERT_TRUE(p);
  std::string out = p->read_all_stdout();
  auto ignored = std::stoull(out.substr(out.find(':') + 1), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << out;
}

TEST(RealProcessLauncher, RefusesWhatCannotStartCleanly) {
  ScopedTempDir dir;
  std::ofstream(dir.path() / "not-executable") << "#!/bin/sh\n";
  struct Case {
    std::string_view name;
    ProcessSpec invocation;
    int code;
  };
  auto with = [](auto change) {
    ProcessSpec invocation;
    invocation.program = "/bin/true";
    change(invocation);
    return invocation;
  };
  const Case cases[] = {
      {"missing program", with([](ProcessSpec& s) { s.program = "/nonexistent/program"; }), ENOENT},
      {"not executable", with([&](ProcessSpec& s) { s.program = dir.path() / "not-executable"; }), EACCES},
      {"missing working directory", with([&](ProcessSpec& s) { s.cwd = dir.path() / "gone"; }), ENOENT},
      {"NUL in an argument", with([](ProcessSpec& s) { s.args = {std::string("a\0b", 3)}; }), EINVAL},
      {"'=' in a variable name",
       with([](ProcessSpec& s) { s.env = std::map<std::string, std::string>{{"A=B", "1"}}; }), EINVAL},
      {"NUL in a variable value",
       with([](ProcessSpec& s) { s.env = std::map<std::string, std::string>{{"A", std::string("1\0", 2)}}; }),
       EINVAL},
  };
  RealProcessLauncher launcher;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = launcher.spawn(c.invocation);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().code, c.code) << p.error().message;
  }
}


// The detached child reports its own set-up into a file of its working folder, since its standard
// streams are /dev/null: the three streams, whether a descriptor we left inheritable reached it,
// its session and its pid (equal in a session of its own), and its folder.
TEST(SpawnDetached, StartsInItsOwnSessionWithNothingOfOursButItsFolder) {
  ScopedTempDir dir;
  int leaked[2];
  ASSERT_EQ(::pipe(leaked), 0);  // without close-on-exec on purpose
  const std::string fd = std::to_string(leaked[1]);
  ProcessSpec invocation = sh_process(
      // Looked at before any redirection or substitution opens a descriptor of the shell's own.
      "if [ -e /proc/$$/fd/" + fd + " ]; then fd=inherited; else fd=closed; fi; "
      "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
      "{ echo \"$streams\"; echo $fd; cut -d' ' -f6 /proc/$$/stat; echo $$; pwd; } > report");
  invocation.cwd = dir.path();
  invocation.pipe_stdout = true;  // ignored: a detached child keeps nothing of ours
  auto pid = spawn_detached(invocation);
  ::close(leaked[0]);
  ::close(leaked[1]);
  ASSERT_TRUE(pid) << pid.error().message;
  int status = 0;
  ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
  EXPECT_EQ(status, 0);
  std::ifstream report(dir.path() / "report");
  std::stringstream text;
  text << report.rdbuf();
  const std::string id = std::to_string(*pid);
  EXPECT_EQ(text.str(), "/dev/null\n/dev/null\n/dev/null\nclosed\n" + id + "\n" + id + "\n" +
                            fs::canonical(dir.path()).string() + "\n");
}
}  // namespace
}  // namespace vornic::platform
