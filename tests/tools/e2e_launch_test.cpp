// launch_game through quenvar-invoke, as a click on the play button runs it: a launcher root
// prepared by the test, loopback version services, the machine's JDK and the fake game.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/src/launch/fake_version_service.h"
#include "tests/tools/invoke_runner.h"

namespace {

namespace fs = std::filesystem;

using vornic::fakes::current_environment;
using vornic::fakes::run_captured;
using vornic::fakes::RunResult;

class E2eLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/java")) GTEST_SKIP() << "no Java on this machine";
    use_base(tmp_.path());
  }

  // The launcher's home and root, and the game's report, from now on under `base`.
  void use_base(const fs::path& base) {
    base_ = base;
    fs::create_directories(base_ / "home");
    fs::create_directories(base_ / "root");
  }

  std::vector<std::string> invoke_argv(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {QUENVAR_INVOKE, "--home", (base_ / "home").string(), "--root",
                                     (base_ / "root").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  std::vector<std::string> invoke_environment() const {
    std::vector<std::string> env = current_environment();
    env.push_back("JAVA_HOME=" + fs::canonical("/usr/bin/java").parent_path().parent_path().string());
    env.push_back("FAKE_GAME_REPORT=" + report().string());
    env.push_back("FAKE_GAME_MODE=exit");
    return env;
  }

  RunResult invoke(const std::vector<std::string>& args) {
    return run_captured(invoke_argv(args), base_, invoke_environment());
  }

  // The services' endpoints file, the instance "inst" (id 1) of the served version in the
  // configuration with an offline account, and its version document.
  void prepare_instance(const vornic::fakes::FakeHttpServer& server, const std::string& document) {
    std::ofstream(endpoints()) << nlohmann::json{{"version_manifest", server.url("/mc/game/version_manifest_v2.json")},
                                                 {"asset_objects", server.url("/objects")},
                                                 {"libraries", server.url("/libraries")},
                                                 {"adoptium_api", server.url("/no-java")},
                                                 {"azul_api", server.url("/no-java")},
                                                 {"foojay_api", server.url("/no-java")},
                                                 {"graalvm_download", server.url("/no-java")}}
                                      .dump();

    RunResult loaded = invoke({"get_config"});
    ASSERT_EQ(loaded.exit_code, 0) << loaded.out;
    auto config = nlohmann::ordered_json::parse(loaded.out);
    config["instances"] = nlohmann::ordered_json::array({nlohmann::ordered_json{
        {"id", 1}, {"name", "测试整合包"}, {"version", "1.0"}, {"game_version", "1.20.1"}, {"instance_name", "inst"},
        {"modpack_id", "local:inst"}, {"install_state", "installed"}, {"install_progress", nullptr},
        {"target_version", nullptr}, {"last_error", nullptr}, {"partial_failure", nullptr}}});
    config["accounts"] = nlohmann::ordered_json::array({nlohmann::ordered_json{
        {"id", "a1"}, {"username", "Steve"}, {"avatar", nullptr}, {"account_type", "offline"}, {"uuid", nullptr},
        {"access_token", nullptr}}});
    config["java"]["max_memory_mb"] = 1024;
    RunResult saved = invoke({"save_config_command", nlohmann::ordered_json{{"config", config}}.dump()});
    ASSERT_EQ(saved.exit_code, 0) << saved.out;
    vornic::fakes::write_file(game_root() / "1.20.1.json", document);
  }

  std::vector<std::string> launch_args() const {
    return {"--endpoints", endpoints().string(), "launch_game", R"({"instanceId":1})"};
  }

  // Waits until `done` holds (a generous limit, for a loaded machine or a hung JVM).
  static bool wait_until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return done();
  }

  // The game outlives the tool's process; waits for its report.
  bool wait_for_report() const {
    return wait_until([this] { return fs::exists(report()); });
  }

  fs::path report() const { return base_ / "report.txt"; }
  fs::path endpoints() const { return base_ / "endpoints.json"; }
  fs::path game_root() const { return base_ / "root" / ".modpacks" / "inst"; }

  vornic::fakes::ScopedTempDir tmp_;
  fs::path base_;
};

TEST_F(E2eLaunch, LaunchGameStartsTheFakeGame) {
  vornic::fakes::FakeHttpServer server;
  const std::string document =
      vornic::fakes::serve_fake_version(server, vornic::fakes::read_file(QUENVAR_FAKE_GAME_JAR));
  prepare_instance(server, document);
  if (HasFatalFailure()) return;

  RunResult launched = invoke(launch_args());
  ASSERT_EQ(launched.exit_code, 0) << launched.out << launched.err;
  // The launch's own lines come first on standard output; the answer is the last line.
  auto answer = nlohmann::ordered_json::parse(vornic::fakes::last_line(launched.out));
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["message"], "正在启动游戏: 测试整合包");
  std::vector<std::string> stages;
  std::istringstream events(launched.err);
  for (std::string line; std::getline(events, line);) {
    auto event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_discarded() && event.contains("event") && event["event"] == "launch-progress") {
      stages.push_back(event["payload"]["stage"]);
    }
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"preparing", "checking_loader", "checking_libraries", "authenticating",
                                              "resolving_metadata", "installing", "starting_process", "launching"}));

  ASSERT_TRUE(wait_for_report());
  const std::string text = vornic::fakes::read_file(report());
  EXPECT_NE(text.find("arg=--gameDir\narg=" + game_root().string() + "\n"), std::string::npos) << text;
}

// "*.download-*.tmp" files anywhere under `dir` (none while it does not exist); a download may
// rename one while this looks.
std::vector<std::string> temporary_files(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find(".download-") != std::string::npos && name.ends_with(".tmp")) found.push_back(it->path().string());
  }
  return found;
}

// A launch whose install ends part-way, at an object that fails or killed while it downloads one,
// leaves the version JAR and some objects: outputs that look installed. The next launch still
// installs every missing file before it answers, sweeps what the dead process left, and only then
// writes the install marker.
TEST_F(E2eLaunch, TheLaunchAfterAnUnfinishedInstallFetchesWhatIsMissing) {
  namespace vf = vornic::fakes;
  struct Case {
    const char* name;
    bool killed;  // else the last object answers 404
  };
  for (const Case c : {Case{"object-fails", false}, Case{"killed", true}}) {
    SCOPED_TRACE(c.name);
    use_base(tmp_ / c.name);
    vf::FakeHttpServer server;
    const std::string document = vf::serve_fake_version(server, vf::read_file(QUENVAR_FAKE_GAME_JAR), 3);
    prepare_instance(server, document);
    if (HasFatalFailure()) return;
    const std::string last = vf::fake_extra_object(3);
    const fs::path last_file = game_root() / ("assets" + vf::fake_object_path(last));
    auto hold = std::make_shared<vf::ResponseHold>();
    vf::ReleaseAtEnd release{hold};
    if (c.killed) {
      // Its body stops after a few bytes: the download's temporary file stands.
      vf::FakeResponse stalled = vf::status_only(200, last);
      stalled.stall_at = 4;
      server.route(vf::fake_object_path(last), stalled);
    } else {
      vf::FakeResponse missing = vf::status_only(404);
      missing.held_by = hold;
      server.route(vf::fake_object_path(last), missing);
    }

    const pid_t first = vf::start_captured(invoke_argv(launch_args()), base_ / "first-out.txt",
                                           base_ / "first-err.txt", invoke_environment());
    ASSERT_GT(first, 0);
    // The seam: the JAR and the other objects are in place, the last object not.
    const std::vector<fs::path> in_place = {game_root() / "1.20.1.jar",
                                            game_root() / ("assets" + vf::fake_asset_path()),
                                            game_root() / ("assets" + vf::fake_object_path(vf::fake_extra_object(1))),
                                            game_root() / ("assets" + vf::fake_object_path(vf::fake_extra_object(2)))};
    ASSERT_TRUE(wait_until([&] {
      return std::all_of(in_place.begin(), in_place.end(), [](const fs::path& f) { return fs::exists(f); });
    }));
    int status = 0;
    if (c.killed) {
      ASSERT_TRUE(wait_until([&] { return !temporary_files(last_file.parent_path()).empty(); }));
      ::kill(first, SIGKILL);
      ::waitpid(first, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status));
    } else {
      ASSERT_TRUE(hold->wait_for_arrivals(1));
      hold->release();
      ::waitpid(first, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 1);
      const std::string error = vf::last_line(vf::read_file(base_ / "first-out.txt"));
      EXPECT_TRUE(error.starts_with("安装启动依赖失败: ")) << error;
      EXPECT_NE(error.find("404"), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(last_file));
    EXPECT_FALSE(fs::exists(game_root() / ".launcher-cache" / "1.20.1.install-ok"))
        << "an install that did not finish writes no marker";

    server.route(vf::fake_object_path(last), vf::status_only(200, last));
    RunResult next = invoke(launch_args());
    ASSERT_EQ(next.exit_code, 0) << next.out << next.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(vf::last_line(next.out))["success"], true);
    EXPECT_EQ(next.out.find("[LAUNCH] skip full install check with warm launch files"), std::string::npos) << next.out;
    for (const fs::path& f : in_place) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_EQ(temporary_files(game_root()), std::vector<std::string>{}) << "the dead process's are swept";
    EXPECT_TRUE(fs::exists(game_root() / ".launcher-cache" / "1.20.1.install-ok"));
    EXPECT_FALSE(fs::exists(game_root() / ".launcher-cache" / "1.20.1.install-started"));
    ASSERT_TRUE(wait_for_report());  // the game ends before its folder goes
    ASSERT_TRUE(fs::exists(last_file)) << "every object of the index is in place when the launch answers";
    EXPECT_EQ(vf::read_file(last_file), last);
  }
}

}  // namespace
