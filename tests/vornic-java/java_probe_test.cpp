/*
 * Exercises probe_java_version, which runs a program with "-version" and reads the version from
 * what it prints. Most cases spawn real processes from shell scripts written into a temporary
 * folder. Each one checks the outcome together with the parsed major, the summary and the exit
 * status. Failing to start, timing out, being stopped and printing too much must each leave the
 * parsed output empty. A fake launcher covers a stop that arrives while the child runs, and the
 * last test runs only where a JDK 17 sits at a fixed system path.
 */
#include "vornic-java/java_probe.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/process_launcher.h"
#include "tests/fakes/fake_java.h"
#include "tests/fakes/fake_process_launcher.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::java {
namespace {
namespace fs = std::filesystem;
using fakes::ScopedTempDir;

TEST(JavaProbe, RunsTheExecutableAndReadsItsVersion) {
  ScopedTempDir dir;
  struct Case {
    std::string_view name;
    fakes::FakeJava java;
    std::optional<std::uint32_t> major;
    std::string_view summary;
  };
  // The options notice is put ahead of the version line, so the summary must still come from the
  // later line.
  fakes::FakeJava with_options = fakes::openjdk_printing("21.0.2");
  with_options.stderr_lines.emplace(with_options.stderr_lines.begin(), "Picked up JAVA_TOOL_OPTIONS: -Xmx2g");
  // Only standard output carries the version here, so the probe has to read that stream as well as
  // standard error.
  fakes::FakeJava on_stdout;
  on_stdout.stdout_lines = {"openjdk version \"11.0.22\" 2024-01-16"};
  fakes::FakeJava broken;
  broken.stderr_lines = {"Error: could not find libjava.so"};
  // The outcome is still expected to be Ran despite exit code 1; the code itself is checked
  // through status.
  broken.exit_code = 1;
  const Case cases[] = {
      {"openjdk 8", fakes::openjdk_printing("1.8.0_402"), 8,
       "openjdk version \"1.8.0_402\" 2024-01-16"},
      {"openjdk 17", fakes::openjdk_printing("17.0.9"), 17,
       "openjdk version \"17.0.9\" 2024-01-16"},
      {"tool options first", with_options, 21, "openjdk version \"21.0.2\" 2024-01-16"},
      {"version on standard output", on_stdout, 11, "openjdk version \"11.0.22\" 2024-01-16"},
      {"broken runtime", broken, std::nullopt, "Error: could not find libjava.so"},
  };
  platform::RealProcessLauncher launcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its script under a folder named after the case, so the scripts never
    // overwrite one another.
    fs::path java = fakes::write_fake_java(dir.path() / std::string(c.name), c.java);
    JavaProbeResult probe = probe_java_version(launcher, java);
    ASSERT_EQ(probe.outcome, JavaProbeOutcome::Ran) << probe.error;
    EXPECT_EQ(probe.output.major, c.major);
    EXPECT_EQ(probe.output.summary, c.summary);
    // status is dereferenced, so a Ran outcome must carry an exit status.
    EXPECT_EQ(probe.status->exit_code(), c.java.exit_code);
  }
}

TEST(JavaProbe, ReportsWhatKeptTheProgramFromAnswering) {
  ScopedTempDir dir;
  fs::path not_executable = dir.path() / "plain" / "bin" / "java";
  fs::create_directories(not_executable.parent_path());
  // Mode 0644 makes the script impossible to run, which the probe must report as NotStarted rather
  // than as a failed run.
  std::ofstream(not_executable) << "#!/bin/sh\necho nope\n";
  ::chmod(not_executable.c_str(), 0644);
  fs::path hangs = dir.path() / "hangs" / "bin" / "java";
  fs::create_directories(hangs.parent_path());
  // exec replaces the shell with sleep, so no shell stays between the probe and the process that
  // outlives the limit.
  std::ofstream(hangs) << "#!/bin/sh\nexec sleep 60\n";
  ::chmod(hangs.c_str(), 0755);
  fs::path endless = dir.path() / "endless" / "bin" / "java";
  fs::create_directories(endless.parent_path());
  // yes repeats the version line on standard error forever, so only an output limit can end this
  // case with TooMuchOutput.
  std::ofstream(endless) << "#!/bin/sh\nexec yes 'openjdk version \"17.0.9\"' >&2\n";
  ::chmod(endless.c_str(), 0755);
  // The quoted text starts with a major and runs on for 100 MB.
  fs::path huge_line = dir.path() / "huge-line" / "bin" / "java";
  fs::create_directories(huge_line.parent_path());
  // Unlike the endless case this script does finish, after one line of about 100 MB, and it must
  // still be refused as TooMuchOutput.
  std::ofstream(huge_line) << "#!/bin/sh\n{ printf 'openjdk version \"17.'; head -c 100000000 /dev/zero | tr '\\0' 9; "
                              "echo '\"'; } >&2\n";
  ::chmod(huge_line.c_str(), 0755);

  struct Case {
    std::string_view name;
    fs::path java;
    bool stop_first;
    std::chrono::milliseconds timeout;
    JavaProbeOutcome outcome;
  };
  // A missing file, a folder and a non-executable script all fail before any output exists; 50 ms
  // is far below the 60 s sleep, so only the timeout can end that case.
  const Case cases[] = {
      {"missing file", dir.path() / "none" / "bin" / "java", false, kJavaProbeTimeout,
       JavaProbeOutcome::NotStarted},
      {"a folder", dir.path(), false, kJavaProbeTimeout, JavaProbeOutcome::NotStarted},
      {"not executable", not_executable, false, kJavaProbeTimeout, JavaProbeOutcome::NotStarted},
      {"hangs past the limit", hangs, false, std::chrono::milliseconds(50),
       JavaProbeOutcome::TimedOut},
      {"stopped", hangs, true, kJavaProbeTimeout, JavaProbeOutcome::Cancelled},
      {"prints without end", endless, false, kJavaProbeTimeout, JavaProbeOutcome::TooMuchOutput},
      {"prints one huge version line", huge_line, false, kJavaProbeTimeout, JavaProbeOutcome::TooMuchOutput},
  };
  platform::RealProcessLauncher launcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::stop_source stop;
    // The stop is requested before the call, so the script that would otherwise hang must come
    // back as Cancelled.
    if (c.stop_first) stop.request_stop();
    JavaProbeResult probe = probe_java_version(launcher, c.java, stop.get_token(), c.timeout);
    EXPECT_EQ(probe.outcome, c.outcome) << probe.error;
    // Every failure must leave major and summary empty, even when the output cut off so far began
    // with a valid version.
    EXPECT_FALSE(probe.output.major.has_value());
    EXPECT_EQ(probe.output.summary, "");
  }
}

// The probed program is someone else's: it never sees the launcher's keys.
TEST(JavaProbe, TheProbedProgramGetsNoLauncherKeys) {
  ScopedTempDir dir;
  // ScopedEnv sets each variable for the test's scope. Both planted values contain the word
  // "planted", so the single search at the end catches either one leaking.
  fakes::ScopedEnv key("CURSEFORGE_API_KEY", "cf-planted-key");
  fakes::ScopedEnv client("MICROSOFT_AUTH_CLIENT_ID", "planted-client-id");
  // A variable with no special meaning must reach the child, which shows the child still gets the
  // environment without the launcher keys rather than an empty environment.
  fakes::ScopedEnv kept("QUENVAR_TEST_KEPT", "kept-value");
  const fs::path java = dir.path() / "bin" / "java";
  const fs::path seen = dir.path() / "seen-environment";
  fs::create_directories(java.parent_path());
  // The script writes its environment to a file and then answers like a runtime, so the probe ends
  // as Ran and the file holds what the child saw.
  std::ofstream(java) << "#!/bin/sh\nenv > '" << seen.string() << "'\necho 'openjdk version \"17.0.9\"' >&2\n";
  ::chmod(java.c_str(), 0755);
  platform::RealProcessLauncher launcher;
  JavaProbeResult probe = probe_java_version(launcher, java);
  ASSERT_EQ(probe.outcome, JavaProbeOutcome::Ran) << probe.error;
  std::ifstream in(seen);
  const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(environment.find("QUENVAR_TEST_KEPT=kept-value"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("planted"), std::string::npos) << environment;
}

TEST(JavaProbe, AStopDuringTheRunKillsTheChild) {
  fakes::FakeProcessLauncher launcher;
  std::stop_source stop;
  // The responder requests the stop at spawn time, so the cancel lands while the fake child runs,
  // not before the call.
  launcher.set_responder([&](const platform::ProcessSpec&) {
    stop.request_stop();  // arrives while the child runs
    fakes::FakeRun hangs;
    hangs.runs_until_killed = true;
    return hangs;
  });
  JavaProbeResult probe = probe_java_version(launcher, "/opt/java/jdk/bin/java", stop.get_token());
  EXPECT_EQ(probe.outcome, JavaProbeOutcome::Cancelled);
  // Exactly one spawn with the single argument -version shows that the start still happened and
  // that no other flags are passed.
  ASSERT_EQ(launcher.spawned().size(), 1u);
  EXPECT_EQ(launcher.spawned()[0].args, std::vector<std::string>{"-version"});
  // A runs_until_killed child never ends by itself, so at least one kill is required for the probe
  // to return.
  EXPECT_GE(launcher.kill_count(), 1u);
}

TEST(JavaProbe, ReadsTheMachinesRealJdk) {
  fs::path java = "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";
  // Skips rather than fails on machines without that package path.
  if (!fs::exists(java)) GTEST_SKIP() << "no JDK 17 at " << java;
  platform::RealProcessLauncher launcher;
  JavaProbeResult probe = probe_java_version(launcher, java);
  ASSERT_EQ(probe.outcome, JavaProbeOutcome::Ran) << probe.error;
  EXPECT_EQ(probe.output.major, 17u);
  EXPECT_TRUE(probe.status->success());
}

}  // namespace
}  // namespace vornic::java
