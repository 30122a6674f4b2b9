// launch_game through quenvar-invoke, as a click on the play button runs it: a launcher root
// prepared by the test, loopback version services, the machine's JDK and the fake game.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    fs::create_directories(tmp_ / "home");
    fs::create_directories(tmp_ / "root");
  }

  RunResult invoke(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {QUENVAR_INVOKE, "--home", (tmp_ / "home").string(), "--root",
                                     (tmp_ / "root").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = current_environment();
    env.push_back("JAVA_HOME=" + fs::canonical("/usr/bin/java").parent_path().parent_path().string());
    env.push_back("FAKE_GAME_REPORT=" + report().string());
    env.push_back("FAKE_GAME_MODE=exit");
    return run_captured(argv, tmp_.path(), env);
  }

  fs::path report() const { return tmp_ / "report.txt"; }

  vornic::fakes::ScopedTempDir tmp_;
};

TEST_F(E2eLaunch, LaunchGameStartsTheFakeGame) {
  vornic::fakes::FakeHttpServer server;
  const std::string document =
      vornic::fakes::serve_fake_version(server, vornic::fakes::read_file(QUENVAR_FAKE_GAME_JAR));
  const fs::path endpoints = tmp_ / "endpoints.json";
  std::ofstream(endpoints) << nlohmann::json{{"version_manifest", server.url("/mc/game/version_manifest_v2.json")},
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
  vornic::fakes::write_file(tmp_ / "root" / ".modpacks" / "inst" / "1.20.1.json", document);

  RunResult launched = invoke({"--endpoints", endpoints.string(), "launch_game", R"({"instanceId":1})"});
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

  // The game outlives the tool's process; wait for its report (a generous limit, for a hung JVM).
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!fs::exists(report()) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(fs::exists(report()));
  const std::string text = vornic::fakes::read_file(report());
  EXPECT_NE(text.find("arg=--gameDir\narg=" + (tmp_ / "root" / ".modpacks" / "inst").string() + "\n"),
            std::string::npos)
      << text;
}

}  // namespace
