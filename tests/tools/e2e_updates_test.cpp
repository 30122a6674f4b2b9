// End-to-end: a launcher update through quenvar-invoke against a loopback update host, and the
// real launcher binary in apply-update mode swapping a fake launcher script.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/tools/invoke_runner.h"
#include "vornic-core/sha.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

// Keeps only lines starting with '{', so plain log lines in the same stream are ignored; such a
// line that is not valid JSON throws and fails the test.
std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() == '{') out.push_back(nlohmann::json::parse(line));
  }
  return out;
}

// Waits for a condition another process brings about, up to a generous limit.
template <class F>
bool eventually(F done) {
  // Polls every 20 ms for up to 60 seconds; returns true as soon as done() holds and false once
  // the deadline has passed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(E2eUpdates, DownloadStagesTheUpdateStartsTheUpdaterAndAsksToExit) {
  ScopedTempDir dir;
  fs::path home = dir / "home";
  fs::path root = dir / "root";
  // The spawned helper must be a copy of this file, which the check on its content below confirms.
  write_file(root / "quenvar", "running launcher");
  // A 300 KiB body whose sha256 and fileSize come from the same bytes, so verification passes.
  const std::string body(300 * 1024, 'q');
  vornic::fakes::FakeHttpServer host;
  host.route("/releases/quenvar-0.0.9", vornic::fakes::FakeResponse(200, body));
  nlohmann::json args{{"url", host.url("/releases/quenvar-0.0.9")},
                      {"version", "0.0.9"},
                      {"sha256", vornic::core::sha_hex(vornic::core::DigestKind::Sha256, body)},
                      {"fileSize", body.size()}};

  // With --record-spawns the started process shows up as a JSON line on standard error, which the
  // loop below reads.
  RunResult r = run_captured({QUENVAR_INVOKE, "--home", home.string(), "--root", root.string(), "--record-spawns",
                              "download_launcher_update", args.dump()},
                             dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  fs::path staging = home / ".cache" / "QuenvarUpdate";
  nlohmann::json result = nlohmann::json::parse(r.out);
  EXPECT_EQ(result["staged_path"], (staging / "Quenvar-0.0.9.exe").string());
  EXPECT_EQ(read_file(staging / "Quenvar-0.0.9.exe"), body);

  std::vector<std::string> stages;
  std::vector<std::string> order;  // "event", "spawn" and "exit" as they came
  nlohmann::json spawn;
  // Repeated progress events with the same stage collapse into one stage entry, and a run of
  // events into one "event", so the order reads event, spawn, event, exit.
  for (const auto& line : json_lines(r.err)) {
    if (line.contains("event")) {
      EXPECT_EQ(line["event"], "launcher-update-progress");
      std::string stage = line["payload"]["stage"];
      if (stages.empty() || stages.back() != stage) stages.push_back(stage);
      if (order.empty() || order.back() != "event") order.push_back("event");
    } else if (line.contains("spawn")) {
      spawn = line["spawn"];
      order.push_back("spawn");
    } else if (line.contains("exit")) {
      EXPECT_EQ(line["exit"], 0);
      order.push_back("exit");
    }
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"downloading", "verifying", "staging", "restarting"}));
  // The updater starts after staging and before the restarting event, and the exit request comes
  // last.
  EXPECT_EQ(order, (std::vector<std::string>{"event", "spawn", "event", "exit"}));
  ASSERT_TRUE(spawn.is_object()) << r.err;
  std::string helper = spawn["program"];
  // The helper runs from a copy in the staging folder rather than from the target it replaces.
  EXPECT_EQ(fs::path(helper).parent_path(), staging);
  EXPECT_EQ(read_file(helper), "running launcher");
  std::vector<std::string> argv = spawn["args"];
  // Eleven entries: the mode flag, the source pair, the target pair, the backup path at 6, the log
  // path at 8, then --wait-pid and its value; the flags at 5 and 7 and the pid itself are left
  // unchecked.
  ASSERT_EQ(argv.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 3),
            (std::vector<std::string>{"--quenvar-apply-update", "--source", (staging / "Quenvar-0.0.9.exe").string()}));
  EXPECT_EQ(argv[3], "--target");
  EXPECT_EQ(argv[4], (root / "quenvar").string());
  EXPECT_EQ(argv[6], (root / "quenvar").string() + ".old");
  EXPECT_EQ(argv[8], result["log_path"]);
  EXPECT_EQ(argv[9], "--wait-pid");
}

#ifdef QUENVAR_BINARY
// The helper must wait for the --wait-pid process, put the source in place of the target, leave
// neither backup nor source behind, and start the target without arguments.
TEST(E2eUpdates, ApplyUpdateModeSwapsWaitsAndStartsTheNewLauncher) {
  ScopedTempDir dir;
  fs::path app = dir / "app";
  fs::path staging = dir / "staging";
  fs::path marker = dir / "started.txt";
  // Each "launcher" is a script that records which one was started.
  auto script = [&](const fs::path& path, const std::string& name) {
    // Each script appends its name and its argument count to the marker, so the marker tells which
    // launcher ran and with how many arguments.
    write_file(path, "#!/bin/sh\necho " + name + " \"$#\" >> '" + marker.string() + "'\n");
    fs::permissions(path, fs::perms(0755));
  };
  script(app / "launcher", "old");
  script(staging / "launcher-new", "new");
  fs::path log = staging / "update.log";

  // The "old launcher" the helper must wait for.
  pid_t old_launcher = start_captured({"/bin/sleep", "600"}, dir / "sleep.out", dir / "sleep.err");
  ASSERT_GT(old_launcher, 0);
  pid_t helper = start_captured({QUENVAR_BINARY, "--quenvar-apply-update", "--source", (staging / "launcher-new").string(),
                                 "--target", (app / "launcher").string(), "--backup", (app / "launcher.old").string(),
                                 "--log", log.string(), "--wait-pid", std::to_string(old_launcher)},
                                dir / "helper.out", dir / "helper.err");
  ASSERT_GT(helper, 0);
  kill(old_launcher, SIGTERM);
  int status = 0;
  waitpid(old_launcher, &status, 0);
  // The helper is reaped second, so status then holds the helper's exit.
  waitpid(helper, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(log);

  // The helper starts the new launcher, which may still be running after the helper exits, hence
  // the wait for the marker's closing newline.
  ASSERT_TRUE(eventually([&] { return fs::exists(marker) && read_file(marker).ends_with("\n"); }));
  EXPECT_EQ(read_file(marker), "new 0\n");  // the new launcher, started without arguments
  EXPECT_NE(read_file(app / "launcher").find("echo new"), std::string::npos);
  // Neither the backup nor the staged file is left behind.
  EXPECT_FALSE(fs::exists(app / "launcher.old"));
  EXPECT_FALSE(fs::exists(staging / "launcher-new"));
  std::string text = read_file(log);
  EXPECT_NE(text.find("] updater helper started\n"), std::string::npos);
  EXPECT_NE(text.find("] update applied successfully, starting target\n"), std::string::npos);
  EXPECT_EQ(read_file(dir / "helper.out"), "");  // no start-up lines: no window was built
}
#endif

}  // namespace
}  // namespace quenvar
