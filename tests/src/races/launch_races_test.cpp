// Launch commands racing each other and a pack update inside one launcher process: the real
// command table, loopback version services, the machine's JDK and the fake game.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/service_answers.h"
#include "tests/src/launch/fake_game_test.h"
#include "tests/src/launch/fake_version_instance.h"
#include "tests/src/launch/fake_version_service.h"
#include "tests/src/races/in_process_launcher.h"

namespace quenvar {
namespace {

using namespace vornic::fakes;

constexpr const char* kLaunchUnderway = "实例 inst 正在启动中，请先等待完成或取消当前启动";
const nlohmann::ordered_json kLaunch = {{"instanceId", 1}};

// Processes of the fake game that this test process started and has not reaped.
std::vector<pid_t> running_games() {
  std::vector<pid_t> games;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != ::getpid()) continue;
    std::string args;
    try {
      std::ifstream cmdline(entry.path() / "cmdline");
      args.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;  // the process ended and was reaped while it was read: it runs no more
    }
    if (args.find("FakeGame") != std::string::npos) games.push_back(std::stoi(name));
  }
  return games;
}

// A game that was started to end by itself is gone once its watcher reaped it.
void wait_until_no_game() {
  const auto limit = std::chrono::steady_clock::now() + kPatience;
  while (!running_games().empty() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
}

std::vector<std::string> stages(const Timeline& timeline) {
  std::vector<std::string> out;
  for (const Happening& h : timeline.all()) {
    if (h.name == "launch-progress") out.push_back(h.payload["stage"]);
  }
  return out;
}

std::size_t count_of(const std::vector<std::string>& all, std::string_view stage) {
  return static_cast<std::size_t>(std::count(all.begin(), all.end(), stage));
}

// One installed instance (group "Pack", folder "inst" unless named) of the fake version, an offline
// account, and the whole launcher around it, in a fresh root and home.
class LaunchWorld {
 public:
  explicit LaunchWorld(std::string folder = "inst") : folder_(std::move(folder)) {
    document_ = serve_fake_version(server_, vornic::fakes::read_file(QUENVAR_FAKE_GAME_JAR));
    ::setenv("FAKE_GAME_REPORT", report().c_str(), 1);
    ::setenv("FAKE_GAME_MODE", "exit", 1);
    ::unsetenv("LAUNCHER_FORCE_INSTALL_CHECK");
    vornic::core::ServiceEndpoints endpoints;
    endpoints.version_manifest = server_.url("/mc/game/version_manifest_v2.json");
    endpoints.asset_objects = server_.url("/objects");
    endpoints.libraries = server_.url("/libraries");
    endpoints.forge_maven = server_.url("/forge-maven");
    for (std::string* api : {&endpoints.adoptium_api, &endpoints.azul_api, &endpoints.foojay_api,
                             &endpoints.graalvm_download}) {
      *api = server_.url("/no-java");
    }
    launcher_ = std::make_unique<InProcessLauncher>(endpoints);
    launcher_->environment().java_home = fs::canonical("/usr/bin/java").parent_path().parent_path().string();
    write_config();
    vornic::fakes::write_file(instance_dir() / "1.20.1.json", document_);
  }
  ~LaunchWorld() {
    for (const auto& hold : holds_) hold->release();
    launcher_.reset();
    wait_until_no_game();
  }

  // Answers of `path` wait until the test releases them (at the latest when the world ends).
  std::shared_ptr<ResponseHold> hold(std::string_view path) {
    auto held = std::make_shared<ResponseHold>();
    holds_.push_back(held);
    server_.hold_route(path, held);
    return held;
  }

  // A launch that ends by itself: admitted, the game started, and its end reported.
  void expect_a_whole_launch() {
    const std::size_t ends_before = timeline().count(is_launch_end);
    Answer again = launcher_->run("launch_game", kLaunch);
    ASSERT_TRUE(again) << again.error() << "\n" << launcher_->timeline().dump();
    EXPECT_EQ((*again)["success"], true);
    ASSERT_TRUE(timeline().wait_for(is_launch_end, ends_before + 1)) << timeline().dump();
    wait_until_no_game();
  }

  static constexpr const char* kLibraryPath = "/libraries/org/example/held/1/held-1.jar";

  // The instance's document names one library, served at kLibraryPath (returned): the cold
  // preflight fetches it into the instance.
  std::string give_the_document_a_library() {
    const std::string jar = "held library";
    server_.route(kLibraryPath, vornic::fakes::status_only(200, jar));
    auto doc = nlohmann::ordered_json::parse(document_);
    doc["libraries"] = nlohmann::ordered_json::array(
        {{{"name", "org.example:held:1"},
          {"downloads",
           {{"artifact",
             {{"path", "org/example/held/1/held-1.jar"}, {"url", server_.url(kLibraryPath)},
              {"sha1", sha1_hex(jar)}, {"size", jar.size()}}}}}}});
    vornic::fakes::write_file(instance_dir() / "1.20.1.json", doc.dump());
    return kLibraryPath;
  }

  // The instance's document names Forge, whose installer's digest is asked at `digest_path`
  // (returned) and not found: the loader step fails there.
  std::string make_the_instance_forge() {
    auto doc = nlohmann::ordered_json::parse(document_);
    doc["launcherLoader"] = "forge";
    doc["launcherLoaderVersion"] = "47.2.0";
    doc["launcherMinecraftVersion"] = "1.20.1";
    vornic::fakes::write_file(instance_dir() / "1.20.1.json", doc.dump());
    const std::string digest_path =
        "/forge-maven/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar.sha1";
    server_.route(digest_path, vornic::fakes::status_only(404));
    return digest_path;
  }

  // The instances the page lists now (a load syncs them from disk).
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    Answer config = launcher_->run("get_config");
    if (config) {
      for (const auto& i : (*config)["instances"]) names.push_back(i["instance_name"]);
    }
    return names;
  }

  InProcessLauncher& launcher() { return *launcher_; }
  Timeline& timeline() { return launcher_->timeline(); }
  FakeHttpServer& server() { return server_; }
  const std::string& document() const { return document_; }
  fs::path instance_dir() const { return launcher_->root() / ".modpacks" / "Pack" / folder_; }
  fs::path report() const { return tmp_ / "report.txt"; }
  fs::path scratch() const { return tmp_.path(); }

 private:
  void write_config() {
    auto config = launcher_->config().load();
    ASSERT_TRUE(config) << config.error();
    Instance instance = fake_version_instance("测试整合包", "g");
    instance.instance_name = folder_;
    instance.version = "1.0";
    instance.install_state = InstallState::Installed;
    config->instances = {instance};
    config->modpacks = {Modpack{"g", "Pack", ""}};
    config->accounts = {Account{"a1", "Steve", std::nullopt, "offline", std::nullopt, std::nullopt}};
    config->selected_account.id = "a1";
    config->java.max_memory_mb = 512;
    config->java.auto_memory = false;
    ASSERT_TRUE(launcher_->config().save(*config));
  }

  std::string folder_;
  vornic::fakes::ScopedTempDir tmp_;
  FakeHttpServer server_;
  std::string document_;
  std::vector<std::shared_ptr<ResponseHold>> holds_;
  std::unique_ptr<InProcessLauncher> launcher_;
};

class LaunchRaces : public FakeGameTest {};

// The first launch is held in its install stage, so the second call meets a held slot: one launch
// runs, the other is refused with the holder's name and sends no event.
TEST_F(LaunchRaces, TwoLaunchesOfOneInstanceAtOnceAdmitOne) {
  LaunchWorld w;
  auto index = w.hold("/indexes/5.json");
  auto first = w.launcher().call("launch_game", kLaunch);
  auto second = w.launcher().call("launch_game", kLaunch);
  ASSERT_TRUE(w.timeline().wait_for([](const Happening& h) { return h.name == "answer:launch_game"; }));
  index->release();
  std::vector<Answer> answers = {first.get(), second.get()};
  const auto refused = std::count_if(answers.begin(), answers.end(), [](const Answer& a) { return !a; });
  ASSERT_EQ(refused, 1) << w.timeline().dump();
  for (const Answer& a : answers) {
    if (a) {
      EXPECT_EQ((*a)["message"], "正在启动游戏: 测试整合包");
    } else {
      EXPECT_EQ(a.error(), kLaunchUnderway);
    }
  }
  ASSERT_TRUE(w.timeline().wait_for(is_launch_end)) << w.timeline().dump();
  const auto all = stages(w.timeline());
  EXPECT_EQ(count_of(all, "preparing"), 1u) << "the refused call sends nothing";
  EXPECT_EQ(count_of(all, "launching"), 1u);
  EXPECT_EQ(count_of(all, "failed") + count_of(all, "cancelled"), 0u);
  wait_until_no_game();
  w.expect_a_whole_launch();
}

// A cancel at each stage of a launch ends it as cancelled with no game left running, and the slot
// takes the next launch. Stages that wait on a service are held there by the fake; the others are
// cancelled from the page's listener the moment their event arrives.
TEST_F(LaunchRaces, CancelAtEveryStageEndsTheLaunchAndFreesTheSlot) {
  struct Case {
    std::string stage;
    std::string held_path;  // empty: cancelled on the stage's event
    bool game_started;      // the cancel reaches a game that was already created
  };
  const std::string library_path = LaunchWorld::kLibraryPath;
  const std::vector<Case> cases = {
      {"preparing", "", false},
      {"checking_loader", "", false},
      // A library of the instance's document, fetched by the cold preflight.
      {"checking_libraries", library_path, false},
      {"authenticating", "", false},
      {"resolving_metadata", "/mc/game/version_manifest_v2.json", false},
      // The asset index comes with the metadata; the objects are the install's own.
      {"installing", fake_asset_path(), false},
      {"starting_process", "", false},
      // The game was created; the cancel lands before the slot is freed and kills it.
      {"launching", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    LaunchWorld w;
    ::setenv("FAKE_GAME_MODE", c.game_started ? "sleep" : "exit", 1);
    if (c.held_path == library_path) {
      ASSERT_EQ(w.give_the_document_a_library(), library_path);
    }
    std::shared_ptr<ResponseHold> held = c.held_path.empty() ? nullptr : w.hold(c.held_path);

    std::promise<Answer> cancel_answer;
    std::atomic<bool> armed = true;
    ListenerId listener = 0;
    if (!held) {
      listener = w.launcher().app().listen("launch-progress", [&](std::string_view, const nlohmann::ordered_json& p) {
        if (p["stage"] == c.stage && armed.exchange(false)) {
          cancel_answer.set_value(w.launcher().run("cancel_launch_command", kLaunch));
        }
      });
    }
    auto launch = w.launcher().call("launch_game", kLaunch);
    if (held) {
      ASSERT_TRUE(held->wait_for_arrivals()) << w.timeline().dump();
      const auto so_far = stages(w.timeline());
      ASSERT_FALSE(so_far.empty());
      EXPECT_EQ(so_far.back(), c.stage) << "the hold keeps the launch in its stage";
      cancel_answer.set_value(w.launcher().run("cancel_launch_command", kLaunch));
    }
    Answer answer = launch.get();
    Answer cancelled = cancel_answer.get_future().get();
    if (listener) w.launcher().app().unlisten(listener);
    ASSERT_TRUE(cancelled) << cancelled.error();
    EXPECT_EQ(*cancelled, nlohmann::ordered_json({{"success", true}, {"cancelled", true}}));
    if (c.game_started) {
      ASSERT_TRUE(answer) << answer.error() << "\n" << w.timeline().dump();
    } else {
      ASSERT_FALSE(answer) << w.timeline().dump();
      EXPECT_EQ(answer.error(), "启动已取消");
    }
    ASSERT_TRUE(w.timeline().wait_for(launch_stage("cancelled"))) << w.timeline().dump();
    const auto all = stages(w.timeline());
    // Listeners hear an event before the page does, so "cancelling" may show before the stage
    // whose listener sent the cancel; it must come once, and before the end.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "cancelled") << w.timeline().dump();
    EXPECT_EQ(count_of(all, "cancelling"), 1u);
    EXPECT_EQ(count_of(all, "cancelled"), 1u);
    EXPECT_EQ(count_of(all, "started") + count_of(all, "completed") + count_of(all, "failed"), 0u);
    EXPECT_TRUE(running_games().empty()) << "no game outlives its cancelled launch";
    if (!c.game_started) { EXPECT_FALSE(fs::exists(w.report())) << "the game never ran"; }

    if (held) held->release();
    vornic::fakes::write_file(w.instance_dir() / "1.20.1.json", w.document());
    ::setenv("FAKE_GAME_MODE", "exit", 1);
    w.expect_a_whole_launch();
  }
}

// Where a launch is met before its game starts: at the log line of the ASCII alias the instance
// plan has just written (no service is asked there), or waiting on a held route.
enum class Meet { AliasLine, Library, InstallerDigest, AssetObject };

struct DeleteDuringLaunch {
  std::string stage;
  Meet meet;
  std::string folder;  // a name outside ASCII gets the alias
  std::string error;   // the start of the launch's error; empty: the game started
};

void delete_during_launch(const DeleteDuringLaunch& c) {
  LaunchWorld w(c.folder);
  const std::string busy = "实例 " + c.folder + " 正在安装、更新、修复或启动，请等待完成后再试";
  const std::string alias_line = "[LAUNCH] 使用 ASCII 启动别名: ";
  std::shared_ptr<ResponseHold> held;
  switch (c.meet) {
    case Meet::AliasLine:
      break;
    case Meet::Library:
      held = w.hold(w.give_the_document_a_library());
      break;
    case Meet::InstallerDigest:
      held = w.hold(w.make_the_instance_forge());
      break;
    case Meet::AssetObject:
      held = w.hold(fake_asset_path());
      break;
  }
  auto during = std::make_shared<std::promise<Answer>>();
  if (!held) {
    auto armed = std::make_shared<std::atomic<bool>>(true);
    w.launcher().on_log_line([&launcher = w.launcher(), alias_line, during, armed](std::string_view line) {
      if (line.starts_with(alias_line) && armed->exchange(false)) {
        during->set_value(launcher.run("delete_instance_command", kLaunch));
      }
    });
  }
  auto launch = w.launcher().call("launch_game", kLaunch);
  if (held) {
    ASSERT_TRUE(held->wait_for_arrivals()) << w.timeline().dump();
    during->set_value(w.launcher().run("delete_instance_command", kLaunch));
    held->release();
  }
  Answer deleted = during->get_future().get();
  Answer launched = launch.get();
  w.launcher().on_log_line({});
  ASSERT_TRUE(w.timeline().wait_for(is_launch_end)) << w.timeline().dump();
  wait_until_no_game();

  if (deleted) {
    ADD_FAILURE() << "the delete went on while the launch held the instance";
    EXPECT_FALSE(fs::exists(w.instance_dir())) << "the launch wrote into the deleted instance's folder";
    return;
  }
  EXPECT_EQ(deleted.error(), busy);
  const auto all = stages(w.timeline());
  if (c.error.empty()) {
    ASSERT_TRUE(launched) << launched.error() << "\n" << w.timeline().dump();
    EXPECT_EQ(count_of(all, "failed") + count_of(all, "cancelled"), 0u) << w.timeline().dump();
  } else {
    ASSERT_FALSE(launched) << w.timeline().dump();
    EXPECT_TRUE(launched.error().starts_with(c.error)) << launched.error();
    EXPECT_EQ(all.back(), "failed");
  }

  Answer after = w.launcher().run("delete_instance_command", kLaunch);
  ASSERT_TRUE(after) << after.error();
  EXPECT_FALSE(fs::exists(w.instance_dir()));
  EXPECT_TRUE(w.listed().empty());
  Answer again = w.launcher().run("launch_game", kLaunch);
  EXPECT_FALSE(again) << "a launch of the deleted instance";
  EXPECT_FALSE(fs::exists(w.instance_dir()));
}

// A delete at each stage before the game starts is refused while the launch holds the instance:
// the launch goes on and writes only into a folder that still has its record. Once the launch is
// over the delete goes ahead, and neither it nor a later launch brings the folder back.
TEST_F(LaunchRaces, ADeleteBeforeTheGameStartsIsRefused) {
  const std::vector<DeleteDuringLaunch> cases = {
      {"instance plan (the ASCII alias)", Meet::AliasLine, "测试实例", ""},
      {"cold preflight (a library)", Meet::Library, "inst", ""},
      {"loader step (the installer's digest)", Meet::InstallerDigest, "inst", "获取 Forge installer SHA1 失败: "},
      {"installing (the asset objects)", Meet::AssetObject, "inst", ""},
  };
  for (const DeleteDuringLaunch& c : cases) {
    SCOPED_TRACE(c.stage);
    delete_during_launch(c);
  }
}

// The instance is deleted after the launch was asked for but before the launch holds it (here as
// the launch announces itself): the launch fails as for a deleted instance and makes nothing.
TEST_F(LaunchRaces, ALaunchWhoseInstanceIsDeletedBeforeItHoldsItMakesNothing) {
  LaunchWorld w;
  auto during = std::make_shared<std::promise<Answer>>();
  auto armed = std::make_shared<std::atomic<bool>>(true);
  ListenerId listener = w.launcher().app().listen(
      "launch-progress", [&launcher = w.launcher(), during, armed](std::string_view, const nlohmann::ordered_json& p) {
        if (p["stage"] == "preparing" && armed->exchange(false)) {
          during->set_value(launcher.run("delete_instance_command", kLaunch));
        }
      });
  Answer launched = w.launcher().run("launch_game", kLaunch);
  Answer deleted = during->get_future().get();
  w.launcher().app().unlisten(listener);

  ASSERT_TRUE(deleted) << deleted.error();
  ASSERT_FALSE(launched) << w.timeline().dump();
  EXPECT_EQ(launched.error(), "实例目录不存在，实例可能已被删除");
  ASSERT_TRUE(w.timeline().wait_for(launch_stage("failed"))) << w.timeline().dump();
  EXPECT_FALSE(fs::exists(w.instance_dir())) << "the launch made the deleted instance's folder again";
  EXPECT_TRUE(w.listed().empty());
}

// A launch of an instance whose pack update runs waits for the update before it installs or
// starts anything, then goes on: the game never starts on half-updated files.
TEST_F(LaunchRaces, LaunchDuringAPackUpdateWaitsForTheUpdate) {
  LaunchWorld w;
  // Played once: the next launch trusts its install and goes from "installing" straight on.
  w.expect_a_whole_launch();
  const std::size_t first_launch = w.timeline().all().size();
  const fs::path zip = w.scratch() / "pack-2.zip";
  vornic::fakes::write_zip(zip, {{"mods/pack-mod-2.jar", "mod 2"}, {"config/pack.cfg", "pack config 2"}});
  w.server().route("/pack-2.zip", FakeResponse(200, vornic::fakes::read_file(zip)));
  auto archive = w.hold("/pack-2.zip");
  auto update = w.launcher().call("download_modpack", {{"modpackId", "g"},
                                                       {"modpackName", "Pack"},
                                                       {"versionId", "2"},
                                                       {"versionLabel", "2.0"},
                                                       {"instanceName", "inst"},
                                                       {"downloadUrl", w.server().url("/pack-2.zip")},
                                                       {"archiveType", "zip"},
                                                       {"gameVersion", "1.20.1"},
                                                       {"updateExisting", true}});
  ASSERT_TRUE(archive->wait_for_arrivals()) << w.timeline().dump();

  // The update holds the instance while the launch begins; the launch waits for it before its
  // first step that can write into the instance.
  w.launcher().app().listen("launch-progress", [archive](std::string_view, const nlohmann::ordered_json& p) {
    if (p["stage"] == "preparing") archive->release();
  });
  Answer launched = w.launcher().run("launch_game", kLaunch);
  Answer updated = update.get();
  ASSERT_TRUE(updated) << updated.error();
  ASSERT_TRUE(launched) << launched.error() << "\n" << w.timeline().dump();
  ASSERT_TRUE(w.timeline().wait_for(is_launch_end, 2));

  const auto all_happenings = w.timeline().all();
  auto position = [&](const std::function<bool(const Happening&)>& match) {
    auto it = std::find_if(all_happenings.begin() + static_cast<std::ptrdiff_t>(first_launch), all_happenings.end(), match);
    return static_cast<std::size_t>(it - all_happenings.begin());
  };
  const auto update_done = position([](const Happening& h) {
    return h.name == "modpack-download-progress" && h.payload["stage"] == "completed";
  });
  const auto game_start = position(launch_stage("starting_process"));
  // The first stage after the instance plan, which runs under the instance's lock already.
  const auto after_instance_plan = position(launch_stage("checking_loader"));
  ASSERT_LT(update_done, all_happenings.size()) << w.timeline().dump();
  ASSERT_LT(game_start, all_happenings.size()) << w.timeline().dump();
  EXPECT_LT(update_done, game_start) << "the launch went on while the update changed the instance\n"
                                     << w.timeline().dump();
  EXPECT_LT(update_done, after_instance_plan) << "the launch went on while the update changed the instance\n"
                                              << w.timeline().dump();
  EXPECT_EQ(vornic::fakes::read_file(w.instance_dir() / "mods/pack-mod-2.jar"), "mod 2");
  const auto all = stages(w.timeline());
  EXPECT_EQ(count_of(all, "failed") + count_of(all, "cancelled"), 0u);
}

}  // namespace
}  // namespace quenvar
