// launch_game and cancel_launch_command from the click to the running fake game, against
// loopback version services and the machine's JDK.
#include <algorithm>
#include <csignal>
#include <regex>
#include <sstream>
#include <future>
#include <thread>

#include "tests/src/launch/launch_harness.h"
#include "vornic-launch/launch/json_documents.h"

namespace quenvar::launch {
namespace {

using namespace vornic::fakes;

// Each test inherits FakeGameTest's SetUp, so it skips when the fake game JAR was not built or
// /usr/bin/java is missing.
class LaunchEndToEnd : public FakeGameTest {};

// The fake game's report lists its arguments as "arg=" lines; stripping the four-character prefix
// turns "arg=--gameDir" into "--gameDir", and the original order is kept.
std::vector<std::string> report_args(const std::string& report) {
  std::vector<std::string> args;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("arg=")) args.push_back(line.substr(4));
  }
  return args;
}

// The bound i + 1 < size stops a flag in last place from reading past the end; that case, like an
// absent flag, yields "<missing>", so EXPECT_EQ fails with a readable value.
std::string value_after(const std::vector<std::string>& args, std::string_view flag) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag) return args[i + 1];
  }
  return "<missing>";
}

// The stage order of a cold launch up to its final "completed"; the warm launch below expects the
// same list without "checking_libraries".
const std::vector<std::string> kPipeline = {"preparing",          "checking_loader", "checking_libraries",
                                            "authenticating",     "resolving_metadata", "installing",
                                            "starting_process",   "launching"};

TEST_F(LaunchEndToEnd, ColdThenFastLaunchOfAnOfflineAccount) {
  LaunchHarness h;
  ::setenv("CURSEFORGE_API_KEY", "cf-secret", 1);
  // The API key variable is set only around the launch, so the report can show that the game's
  // environment did not inherit it.
  auto result = h.launch();
  ::unsetenv("CURSEFORGE_API_KEY");
  ASSERT_TRUE(result) << result.error() << "\n" << h.recorder().everything();
  EXPECT_EQ((*result)["message"], "正在启动游戏: 测试整合包");
  EXPECT_EQ((*result)["instance_name"], "测试整合包");
  EXPECT_EQ((*result)["game_version"], "1.20.1");
  // launch() returns once the game is spawned, and "completed" arrives later from the launch's
  // threads, so the test waits for it before reading stages or the report.
  ASSERT_TRUE(h.recorder().wait_for_stage("completed")) << h.recorder().everything();

  std::vector<std::string> cold = kPipeline;
  cold.push_back("completed");
  EXPECT_EQ(h.recorder().stages(), cold);
  const auto events = h.recorder().events();
  // Event 1 is the second in the cold list, "checking_loader"; each event names the instance by
  // its folder "inst", not its display name.
  EXPECT_EQ(events[1]["message"], "正在检查启动核心与 Java 17 环境...");
  for (const auto& e : events) EXPECT_EQ(e["instance_name"], "inst");

  const auto args = report_args(h.report());
  EXPECT_EQ(value_after(args, "--gameDir"), h.instance_dir().string());
  EXPECT_EQ(value_after(args, "--assetsDir"), (h.instance_dir() / "assets").string());
  EXPECT_EQ(value_after(args, "--username"), "Steve");
  // The offline UUID is checked only by length: 36 is 32 hex digits plus four hyphens.
  EXPECT_EQ(value_after(args, "--uuid").size(), 36u);
  EXPECT_NE(h.report().find("cwd=" + h.instance_dir().string() + "\n"), std::string::npos);
  EXPECT_NE(h.report().find("env.CURSEFORGE_API_KEY=null"), std::string::npos) << "the launcher's keys stay with it";
  EXPECT_NE(h.report().find("library.path=" + (h.instance_dir() / "natives").string()), std::string::npos);
  // The configured 512 MiB heap: the JVM only started because the default -Xms1024M was lowered.
  const std::string lines = h.recorder().everything();
  EXPECT_NE(lines.find("[LAUNCH] applied JVM config: auto_memory=false max_memory_mb=512 injected_args=2"),
            std::string::npos);
  EXPECT_NE(lines.find("游戏运行结束"), std::string::npos);
  // Once the game has ended the launch slot is released, so a new launch of this instance can take
  // it.
  EXPECT_TRUE(h.env().slot->holder() == std::nullopt);

  // Again: the marker now says the files are complete, so nothing is checked or fetched.
  const std::size_t requests = h.server().requests().size();
  // Without this the warm launch's report could not be told from the cold one's.
  h.forget_report();
  auto again = h.launch();
  ASSERT_TRUE(again) << again.error();
  // The recorder keeps both launches' events, so the second completion is the second "completed"
  // in the list.
  ASSERT_TRUE(h.recorder().wait_for_stage_count("completed", 2));
  const auto all = h.recorder().stages();
  // Skipping the cold launch's nine stages, its pipeline plus "completed", leaves only the warm
  // launch's.
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(cold.size()), all.end()),
            (std::vector<std::string>{"preparing", "checking_loader", "authenticating", "resolving_metadata",
                                      "installing", "starting_process", "launching", "completed"}))
      << "a warm launch has no library stage";
  const std::string second = h.recorder().everything();
  EXPECT_NE(second.find("[LAUNCH] skip loader/profile/client preflight with warm launch outputs: "), std::string::npos);
  EXPECT_NE(second.find("[LAUNCH] trust fast install cache, skip warm install scan: "), std::string::npos);
  // The request count was taken before the warm launch, so any download or check during it would
  // raise the total.
  EXPECT_EQ(h.server().requests().size(), requests) << "a fast launch fetches nothing";
}

// Each launch command loads the configuration once and parses the instance's version document
// once, cold or warm: the steps after the resolution are handed what it read.
TEST_F(LaunchEndToEnd, AVanillaLaunchReadsItsDocumentAndItsConfigurationOnce) {
  LaunchHarness h;
  // The same harness runs a cold and then a warm launch, and each must show exactly one load and
  // one parse.
  for (int launch = 1; launch <= 2; ++launch) {
    SCOPED_TRACE(launch == 1 ? "cold" : "warm");
    // Both counters only grow, over the harness and over the process respectively, so each launch
    // is measured as a difference.
    const int loads = h.config_loads();
    const std::size_t parses = vornic::launch::json_document_parses();
    auto result = h.launch();
    ASSERT_TRUE(result) << result.error() << "\n" << h.recorder().everything();
    ASSERT_TRUE(h.recorder().wait_for_stage_count("completed", launch)) << h.recorder().everything();
    EXPECT_EQ(h.config_loads() - loads, 1);
    EXPECT_EQ(vornic::launch::json_document_parses() - parses, 1u);
  }
}

TEST_F(LaunchEndToEnd, TimingLinesNameTheSteps) {
  LaunchHarness h;
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.recorder().wait_for_stage("completed"));
  std::vector<std::string> steps;
  for (const auto& line : h.recorder().lines()) {
    if (!line.starts_with("[LAUNCH TIMING] inst ")) continue;
    // 21 is the length of "[LAUNCH TIMING] inst " with its trailing space; the first word of the
    // rest is the step's name.
    std::string rest = line.substr(21);
    steps.push_back(rest.substr(0, rest.find(' ')));
    // Only the "start" line has no step and total durations; every other line must match the
    // timing pattern.
    if (rest != "start") {
      EXPECT_TRUE(std::regex_match(rest, std::regex(R"(\w+ step=\d+ms total=\d+ms)"))) << line;
    }
  }
  // The full step order of a cold launch of a vanilla instance with no libraries.
  EXPECT_EQ(steps, (std::vector<std::string>{"start", "build_local_launch_config", "cold_preflight_parallel_downloads",
                                             "cold_preflight_java_ready", "ensure_profile_libraries",
                                             "ensure_client_install", "authenticate_profile",
                                             "skip_metadata_libraries_after_cold_preflight", "get_complete_metadata",
                                             "version_install_and_cache_write", "build_launch_arguments",
                                             "ensure_natives_ready", "spawn_java_process"}));
}

TEST_F(LaunchEndToEnd, OfficialAccountTokenReachesOnlyTheGamesArguments) {
  LaunchHarness h;
  const std::string token = "tok-0123456789-secret";
  // An official account with a 32-digit UUID and a token, both of which must reach the game
  // verbatim.
  h.write_config({"Alex", "official", "0123456789abcdef0123456789abcdef", token});
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.recorder().wait_for_stage("completed"));
  const auto args = report_args(h.report());
  EXPECT_EQ(value_after(args, "--accessToken"), token);
  EXPECT_EQ(value_after(args, "--uuid"), "0123456789abcdef0123456789abcdef");
  // The token may appear in the game's arguments only, never in any progress event or output line.
  EXPECT_EQ(h.recorder().everything().find(token), std::string::npos) << "no event or line shows the token";
}

TEST_F(LaunchEndToEnd, GameFailingAtOnceReportsItsErrorOutput) {
  struct Case {
    const char* mode;
    const char* expected_tail;
  };
  // Each case expects a different piece of the game's output at the end of the reported error;
  // each gets a fresh harness, so the mode variable is set after construction.
  for (const Case c : {Case{"fail", "[stderr] boom"}, Case{"big", "游戏输出游戏输出"}}) {
    LaunchHarness h;
    ::setenv("FAKE_GAME_MODE", c.mode, 1);
    ASSERT_TRUE(h.launch());
    ASSERT_TRUE(h.recorder().wait_for_stage("failed")) << h.recorder().everything();
    const auto failed = h.recorder().events().back();
    const std::string error = failed["error"];
    EXPECT_TRUE(error.starts_with("Process exited with non-zero exit code: 1\n\n最近 Minecraft 日志：\n")) << error;
    // The two streams are read as they come, so the stdout line may come before or after.
    EXPECT_NE(error.find(c.expected_tail), std::string::npos) << error.substr(error.size() > 80 ? error.size() - 80 : 0);
    // The kept output is capped, and the 200 bytes of slack cover the exit-code line and the
    // header in front of it.
    EXPECT_LE(error.size(), 16000u + 200u) << "only the recent output is kept";
    const std::string marker = "最近 Minecraft 日志：\n";
    const std::size_t output = error.find(marker) + marker.size();
    ASSERT_LT(output, error.size());
    // A UTF-8 continuation byte has the form 10xxxxxx, so & 0xC0 equals 0x80 only if the trimmed
    // tail began mid-character.
    EXPECT_NE(static_cast<unsigned char>(error[output]) & 0xC0, 0x80) << "the cut keeps whole characters";
    EXPECT_TRUE(h.recorder().wait_for_line_starting("游戏运行出错: Process exited with non-zero exit code: 1"));
    // A failed game still frees the slot.
    EXPECT_EQ(h.env().slot->holder(), std::nullopt);
  }
}

TEST_F(LaunchEndToEnd, RunningGameIsReportedStartedAndItsLaterEndOnlyPrinted) {
  LaunchHarness h;
  // Shortened from kPatience so that "started" is reported while the sleeping game still runs.
  h.env().started_delay = std::chrono::milliseconds(50);
  ::setenv("FAKE_GAME_MODE", "sleep", 1);
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.recorder().wait_for_stage("started"));
  const auto started = h.recorder().events().back();
  EXPECT_TRUE(started["message"].get<std::string>().starts_with("游戏进程已启动，PID ")) << started;
  // The started event already counts as the end of the launch for the page, which is why the slot
  // is free at this point.
  EXPECT_EQ(started["is_finished"], true);
  // The slot is free: a cancel finds nothing to cancel.
  auto cancel = h.cancel();
  ASSERT_TRUE(cancel);
  // Cancelling with nothing in the slot succeeds as a command but reports nothing cancelled.
  EXPECT_EQ(*cancel, nlohmann::ordered_json({{"success", false}, {"cancelled", false}}));

  // The game dies later: the page hears nothing more, the line says how it ended.
  ASSERT_TRUE(h.recorder().wait_for_line_starting("[LAUNCH TIMING] inst spawn_java_process"));
  std::string report;
  // The report appears only after the game has started and written it; its "pid=" line gives the
  // process to kill.
  for (int i = 0; !h.has_report(); ++i) std::this_thread::yield();
  report = h.report();
  const pid_t pid = std::stoi(report.substr(report.find("pid=") + 4));
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(h.recorder().wait_for_line_starting("游戏运行出错: Process terminated by signal"));
  // No stage follows "started": the game's later end is printed and never sent to the page.
  EXPECT_EQ(h.recorder().stages().back(), "started");
}

TEST_F(LaunchEndToEnd, CancelDuringAStalledDownloadEndsTheLaunchAtOnce) {
  LaunchHarness h;
  // Replaces the asset object's route with a response that stalls, so the cold launch hangs in its
  // download.
  FakeResponse stalled = vornic::fakes::status_only(200, kAssetBody);
  stalled.stall_at = 2;  // forever
  h.server().route(h.asset_path(), stalled);
  // Runs on another thread, because launch() would block here until the stall ends.
  auto running = std::async(std::launch::async, [&] { return h.launch(); });
  // Waiting for one request in flight makes sure the launch holds the slot before the checks below
  // run.
  ASSERT_TRUE(h.server().wait_until_in_flight(1, kPatience));

  // While it stalls: a second launch is refused, a cancel for another instance too.
  auto second = h.launch();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "实例 inst 正在启动中，请先等待完成或取消当前启动");
  // Instance 2 has no launch running, so its cancel is refused with that instance's id in the
  // text.
  auto other = h.cancel(2);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "当前没有实例 2 的启动任务");

  auto cancel = h.cancel();
  ASSERT_TRUE(cancel);
  EXPECT_EQ(*cancel, nlohmann::ordered_json({{"success", true}, {"cancelled", true}}));
  // The blocked launch returns its own cancellation error once the cancel wakes it.
  auto result = running.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "启动已取消");
  const auto stages = h.recorder().stages();
  ASSERT_GE(stages.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(stages.end() - 2, stages.end()),
            (std::vector<std::string>{"cancelling", "cancelled"}));
  EXPECT_EQ(h.env().slot->holder(), std::nullopt);
  // No report exists because the game was never spawned.
  EXPECT_FALSE(h.has_report()) << "the game never started";
}

TEST_F(LaunchEndToEnd, CancelReachingTheStartedGameKillsIt) {
  LaunchHarness h;
  ::setenv("FAKE_GAME_MODE", "sleep", 1);
  // The page's cancel lands right when the game was created, before the slot is freed.
  h.app().listen("launch-progress", [&h](std::string_view, const nlohmann::ordered_json& p) {
    if (p["stage"] == "launching") (void)h.cancel();
  });
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.recorder().wait_for_stage("cancelled")) << h.recorder().everything();
  const auto stages = h.recorder().stages();
  // A cancel that arrives this late kills the game, and no "started" is reported.
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "started"), 0);
  EXPECT_EQ(h.env().slot->holder(), std::nullopt);
}

TEST_F(LaunchEndToEnd, BadAccountsFailWithTheirTexts) {
  struct Case {
    LaunchHarness::AccountSetup account;
    const char* error;
  };
  // An official account with no UUID, one whose token is only spaces, and an offline name shorter
  // than three characters.
  const Case cases[] = {
      {{"Alex", "official", std::nullopt, "t"}, "正版账号缺少 UUID，请重新登录"},
      {{"Alex", "official", "u", "   "}, "正版账号登录状态已失效，请重新登录"},
      {{"ab", "offline"}, "认证失败: Username must be between 3 and 16 characters"},
  };
  for (const Case& c : cases) {
    LaunchHarness h;
    h.write_config(c.account);
    auto result = h.launch();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    ASSERT_FALSE(h.recorder().events().empty());
    EXPECT_EQ(h.recorder().events().back()["stage"], "failed");
    // The failure text is both the command's error and the last event's error.
    EXPECT_EQ(h.recorder().events().back()["error"], c.error);
    EXPECT_EQ(h.env().slot->holder(), std::nullopt);
  }
}

TEST_F(LaunchEndToEnd, NoAccountLaunchesAsPlayerAndUnknownInstanceIsRefused) {
  LaunchHarness h;
  // With none set the configuration has no account, so the launch uses the offline name "Player".
  h.write_config({.none = true});
  // An unknown instance is refused before any progress event is sent.
  auto missing = launch_game(h.env(), h.app(), 99);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "实例不存在");
  EXPECT_TRUE(h.recorder().events().empty());

  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.recorder().wait_for_stage("completed"));
  EXPECT_EQ(value_after(report_args(h.report()), "--username"), "Player");
  EXPECT_NE(h.recorder().everything().find("[LAUNCH] 使用账号 Player (offline) 启动实例 inst"), std::string::npos);
}

TEST_F(LaunchEndToEnd, NonAsciiInstanceFolderLaunchesThroughTheAlias) {
  // A non-ASCII folder is reached through an alias under "launch-roots", so the game directory
  // passed to Java is pure ASCII.
  LaunchHarness h("整合包A");
  ASSERT_TRUE(h.launch()) << h.recorder().everything();
  ASSERT_TRUE(h.recorder().wait_for_stage("completed")) << h.recorder().everything();
  const auto args = report_args(h.report());
  const std::string game_dir = value_after(args, "--gameDir");
  for (unsigned char c : game_dir) EXPECT_LT(c, 0x80) << game_dir;
  EXPECT_NE(game_dir.find("launch-roots"), std::string::npos) << game_dir;
}

// The first launch installs everything and writes the completion marker; after that the server is
// stopped for both cases.
TEST_F(LaunchEndToEnd, InstalledInstanceRelaunchesWithTheServicesStopped) {
  LaunchHarness h;
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.recorder().wait_for_stage("completed"));
  h.server().stop();

  struct Case {
    const char* why;
    bool remove_marker;
    bool launches;
  };
  // Order matters: the second case removes the marker that the first case relied on.
  for (const Case c : {Case{"the kept metadata stands in", false, true},
                       Case{"without a valid marker the services are needed", true, false}}) {
    // A fresh environment empties the in-memory caches, so each relaunch behaves like a new
    // launcher process.
    h.fresh_environment();
    h.forget_report();
    if (c.remove_marker) fs::remove(h.instance_dir() / ".launcher-cache" / "1.20.1.install-ok");
    auto result = h.launch();
    if (!c.launches) {
      ASSERT_FALSE(result) << c.why;
      EXPECT_TRUE(result.error().starts_with("获取启动元数据失败: Network error: ")) << result.error();
      continue;
    }
    ASSERT_TRUE(result) << c.why << ": " << result.error();
    // With the marker present, the saved metadata replaces the unreachable service.
    ASSERT_TRUE(h.recorder().wait_for_line_starting("[LAUNCH] 元数据服务不可达，使用已保存的启动元数据: "));
    ASSERT_TRUE(h.recorder().wait_for_stage_count("completed", 2));
    EXPECT_EQ(value_after(report_args(h.report()), "--username"), "Steve");
  }
}

TEST_F(LaunchEndToEnd, GameOutputIsEchoedOnlyWhenTheSwitchIsDefined) {
  struct Case {
    const char* value;  // nullptr: not defined
    bool echoed;
  };
  // Only whether the variable is defined counts, so an empty value and "0" both turn the echo on.
  for (const Case c : {Case{nullptr, false}, Case{"", true}, Case{"0", true}}) {
    LaunchHarness h;
    // As the composition root reads LAUNCHER_STREAM_GAME_LOGS: defined, whatever its value.
    h.switches().stream_game_logs = c.value != nullptr;
    h.fresh_environment();
    // The echo callback exists only when the switch was on while the environment was built.
    EXPECT_EQ(static_cast<bool>(h.env().echo), c.echoed) << (c.value ? c.value : "unset");
    if (!c.echoed) continue;
    auto echoed = std::make_shared<Recorder>();
    // Replaced after fresh_environment, which would otherwise overwrite it, so the raw echo can be
    // collected apart from the recorder.
    h.env().echo = [echoed](std::string_view text) { echoed->line(text); };
    ::setenv("FAKE_GAME_MODE", "fail", 1);
    ASSERT_TRUE(h.launch());
    ASSERT_TRUE(h.recorder().wait_for_stage("failed"));
    std::string all;
    for (const auto& chunk : echoed->lines()) all += chunk;
    EXPECT_NE(all.find("fake game main\n"), std::string::npos) << all;
    EXPECT_NE(all.find("boom\n"), std::string::npos) << all;
    // The echo carries the game's output without the "[stdout]" or "[stderr]" prefixes used in the
    // error text.
    EXPECT_EQ(all.find("[std"), std::string::npos) << "no prefixes in the echo";
  }
}

TEST_F(LaunchEndToEnd, LibraryMissingFromItsServiceFailsTheColdPreflight) {
  LaunchHarness h;
  auto doc = nlohmann::ordered_json::parse(vornic::fakes::read_file(h.instance_dir() / "1.20.1.json"));
  // Adds one library whose URL has no route on the server, so its download fails with 404.
  doc["libraries"] = nlohmann::ordered_json::array({{{"name", "org.example:gone:1"},
                                                     {"downloads", {{"artifact", {{"path", "org/example/gone-1.jar"},
                                                                                  {"url", h.server().url("/gone-1.jar")},
                                                                                  {"size", 4}}}}}}});
  // Written before the launch, so the cold preflight reads the altered document.
  vornic::fakes::write_file(h.instance_dir() / "1.20.1.json", doc.dump());
  auto result = h.launch();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("版本库 org/example/gone-1.jar: ")) << result.error();
  EXPECT_NE(result.error().find("404"), std::string::npos) << result.error();
  EXPECT_EQ(h.recorder().events().back()["stage"], "failed");
  EXPECT_EQ(h.env().slot->holder(), std::nullopt);
}

TEST_F(LaunchEndToEnd, FailedLaunchEndsTheOutputWithItsFailureAndNoToken) {
  const std::string token = "tok-0123456789-secret";
  struct Case {
    const char* name;
    std::optional<std::string> uuid;
    bool library_gone;
  };
  // One launch fails at authentication and one at the library stage, and each must end the output
  // with its failure.
  for (const Case& c : {Case{"refused account", std::nullopt, false},
                        Case{"library missing after the pre-download", "0123456789abcdef0123456789abcdef", true}}) {
    SCOPED_TRACE(c.name);
    LaunchHarness h;
    h.write_config({"Alex", "official", c.uuid, token});
    if (c.library_gone) {
      auto doc = nlohmann::ordered_json::parse(vornic::fakes::read_file(h.instance_dir() / "1.20.1.json"));
      doc["libraries"] = nlohmann::ordered_json::array(
          {{{"name", "org.example:gone:1"},
            {"downloads", {{"artifact", {{"path", "org/example/gone-1.jar"}, {"url", h.server().url("/gone-1.jar")}, {"size", 4}}}}}}});
      vornic::fakes::write_file(h.instance_dir() / "1.20.1.json", doc.dump());
    }
    auto result = h.launch();
    ASSERT_FALSE(result);
    const auto lines = h.recorder().lines();
    ASSERT_FALSE(lines.empty());
    // The final output line repeats the command's error after the failure prefix.
    EXPECT_EQ(lines.back(), "[LAUNCH] 启动失败: " + result.error());
    EXPECT_EQ(h.recorder().events().back()["error"], result.error());
    EXPECT_EQ(h.recorder().everything().find(token), std::string::npos) << "no event or line shows the token";
  }
}

}  // namespace
}  // namespace quenvar::launch
