// The launch pipeline against instances prepared on disk: which libraries reach the class path,
// what an offline relaunch of a Forge instance is given, when the install scan runs, and how a
// launch waits for its instance's lock.
#include <algorithm>
#include <future>
#include <sstream>

#include "tests/fakes/fixtures.h"
#include "tests/src/launch/launch_harness.h"
#include "vornic-loaders/loader_outputs.h"

namespace quenvar::launch::testing {
namespace {

#ifndef QUENVAR_FAKE_GAME_JAR
#define QUENVAR_FAKE_GAME_JAR ""
#define NO_FAKE_GAME 1
#endif

using nlohmann::ordered_json;

class LaunchPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef NO_FAKE_GAME
    GTEST_SKIP() << "no JDK to build the fake game";
#endif
    if (!fs::exists("/usr/bin/java")) GTEST_SKIP() << "no Java on this machine";
  }
};

std::vector<std::string> report_lines(const std::string& report, std::string_view prefix) {
  std::vector<std::string> out;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

std::string class_path(const std::string& report) {
  const auto cmd = report_lines(report, "cmd=");
  auto cp = std::find(cmd.begin(), cmd.end(), "-cp");
  return cp == cmd.end() || cp + 1 == cmd.end() ? "" : *(cp + 1);
}

// The smallest valid ZIP archive: the JVM reads it as an empty JAR.
const std::string kEmptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// The files a warm launch expects in the game root: the client JAR (the fake game), the asset
// object and index the fake service names, and a natives folder with content.
void lay_out_installed_files(const fs::path& root) {
  vornic::fakes::write_file(root / "1.20.1.jar", vornic::fakes::read_file(QUENVAR_FAKE_GAME_JAR));
  vornic::fakes::write_file(root / ("assets" + fake_asset_path()), kAssetBody);
  fs::create_directories(root / "libraries");
  fs::create_directories(root / "natives");
  vornic::fakes::write_file(root / "natives" / "placeholder.so", "");
}

// The fake service's asset index, for a document served in place of the fake one.
std::string fake_index() {
  return R"({"objects": {"icons/a.png": {"hash": ")" + sha1_of(kAssetBody) + R"(", "size": )" +
         std::to_string(std::string_view(kAssetBody).size()) + "}}}";
}

// Serves `document` as the game's 1.20.1 document, with a manifest that names it.
void serve_document(FakeHttpServer& server, const ordered_json& document) {
  const std::string text = document.dump();
  server.route("/v1/1.20.1.json", vornic::fakes::status_only(200, text));
  server.route("/mc/game/version_manifest_v2.json",
               vornic::fakes::status_only(200, R"({"latest": {"release": "1.20.1", "snapshot": "1.20.1"}, "versions": [
      {"id": "1.20.1", "type": "release", "url": ")" + server.url("/v1/1.20.1.json") +
                                                   R"(", "time": "t", "releaseTime": "r", "sha1": ")" + sha1_of(text) +
                                                   R"(", "complianceLevel": 1}]})"));
}

TEST_F(LaunchPipeline, ClassPathHoldsOnlyTheLibrariesThisHostAllows) {
  // The authentic 1.20.1 document, started as the fake game with the fake service's assets.
  struct Case {
    const char* name;
    ordered_json instance_document;  // what the instance folder holds
  };
  const Case cases[] = {
      {"a pack's generated document", {{"id", "1.20.1"}, {"launcherGenerated", true}, {"launcherLoader", "vanilla"},
                                       {"launcherLoaderVersion", ""}, {"launcherMinecraftVersion", "1.20.1"},
                                       {"libraries", ordered_json::array()}, {"mainClass", "net.minecraft.client.main.Main"},
                                       {"arguments", {{"game", ordered_json::array()}}}}},
      {"the game's own document", ordered_json::parse(vornic::fakes::read_file(vornic::fakes::fixture_path("real/versions/1.20.1.json")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchHarness h;
    ordered_json game = ordered_json::parse(vornic::fakes::read_file(vornic::fakes::fixture_path("real/versions/1.20.1.json")));
    game["mainClass"] = "FakeGame";
    const std::string index = fake_index();
    game["assetIndex"] = {{"id", "5"}, {"sha1", sha1_of(index)}, {"size", index.size()}, {"totalSize", index.size()},
                          {"url", h.server().url("/indexes/5.json")}};
    serve_document(h.server(), game);

    const fs::path root = h.instance_dir();
    vornic::fakes::write_file(root / "1.20.1.json", c.instance_document.dump());
    lay_out_installed_files(root);
    vornic::fakes::write_file(root / "assets" / "indexes" / "5.json", index);
    // Every library of the document is installed, the one for another system included.
    for (const auto& library : game["libraries"]) {
      vornic::fakes::write_file(root / "libraries" / library["downloads"]["artifact"]["path"].get<std::string>(), kEmptyZip);
    }

    auto result = h.launch();
    ASSERT_TRUE(result) << result.error() << "\n" << h.recorder().everything();
    ASSERT_TRUE(h.recorder().wait_for_stage("completed")) << h.recorder().everything();
    const std::string cp = class_path(h.report());
    EXPECT_NE(cp.find("com/mojang/logging/1.1.1/logging-1.1.1.jar"), std::string::npos) << cp;
    EXPECT_EQ(cp.find("java-objc-bridge"), std::string::npos) << cp;
  }
}

TEST_F(LaunchPipeline, ForgeInstanceRelaunchedOfflineGetsItsForgeArgumentsOnce) {
  LaunchHarness h;
  const fs::path root = h.instance_dir();
  // The Forge installer's document, as its sync leaves it in the instance; "--add-opens" is
  // repeated on purpose, as in the real ones.
  const ordered_json forge = {
      {"id", "1.20.1"},
      {"mainClass", "FakeGame"},
      {"libraries", ordered_json::array()},
      {"arguments",
       {{"game", {"--launchTarget", "forgeclient", "--fml.forgeVersion", "47.2.0", "--fml.mcVersion", "1.20.1"}},
        {"jvm", {"--add-opens", "java.base/java.lang=ALL-UNNAMED", "--add-opens", "java.base/java.util=ALL-UNNAMED",
                 "-Dforge.installed=yes"}}}}};
  vornic::fakes::write_file(root / "1.20.1.json", forge.dump());
  vornic::fakes::write_file(vornic::loaders::loader_paths::forge_version_json_path(root, "1.20.1", "47.2.0"), forge.dump());
  lay_out_installed_files(root);
  const std::string index = fake_index();
  vornic::fakes::write_file(root / "assets" / "indexes" / "5.json", index);

  struct Case {
    const char* name;
    bool services_stopped;
  };
  for (const Case c : {Case{"online, the metadata is kept", false}, Case{"offline, from the kept metadata", true}}) {
    SCOPED_TRACE(c.name);
    if (c.services_stopped) h.server().stop();
    h.fresh_environment();
    h.forget_report();
    auto result = h.launch();
    ASSERT_TRUE(result) << result.error() << "\n" << h.recorder().everything();
    ASSERT_TRUE(h.recorder().wait_for_line_starting("游戏运行")) << h.recorder().everything();
    ASSERT_TRUE(h.has_report()) << h.recorder().everything();
    const auto cmd = report_lines(h.report(), "cmd=");
    EXPECT_EQ(std::count(cmd.begin(), cmd.end(), "--launchTarget"), 1);
    EXPECT_EQ(std::count(cmd.begin(), cmd.end(), "--fml.forgeVersion"), 1);
    EXPECT_EQ(std::count(cmd.begin(), cmd.end(), "-Dforge.installed=yes"), 1);
    EXPECT_EQ(std::count(cmd.begin(), cmd.end(), "--add-opens"), 2) << "the document's own repetition stays";
    h.recorder().line("游戏运行-next");
  }
}

TEST_F(LaunchPipeline, OutputsReadyByTheInstallingStageTakeTheScanInsteadOfTheFullInstall) {
  LaunchHarness h;
  const fs::path root = h.instance_dir();
  lay_out_installed_files(root);
  vornic::fakes::write_file(root / "assets" / "indexes" / "5.json", fake_index());
  // No "libraries" folder yet, so the launch starts cold; the document's library, fetched by the
  // cold preflight, creates it.
  fs::remove_all(root / "libraries");
  const std::string jar = kEmptyZip;
  h.server().route("/lib/a-1.jar", vornic::fakes::status_only(200, jar));
  auto doc = ordered_json::parse(vornic::fakes::read_file(root / "1.20.1.json"));
  doc["libraries"] = ordered_json::array({{{"name", "org.example:a:1"},
                                           {"downloads", {{"artifact", {{"path", "org/example/a/1/a-1.jar"},
                                                                        {"url", h.server().url("/lib/a-1.jar")},
                                                                        {"sha1", sha1_of(jar)},
                                                                        {"size", jar.size()}}}}}}});
  vornic::fakes::write_file(root / "1.20.1.json", doc.dump());

  ASSERT_TRUE(h.launch()) << h.recorder().everything();
  ASSERT_TRUE(h.recorder().wait_for_stage("completed")) << h.recorder().everything();
  const std::string lines = h.recorder().everything();
  EXPECT_NE(lines.find("checking_libraries"), std::string::npos) << "a cold start";
  EXPECT_NE(lines.find("[LAUNCH] skip full install check with warm launch files: "), std::string::npos) << lines;
  EXPECT_NE(lines.find("skip_full_install_warm_files"), std::string::npos);
  EXPECT_EQ(lines.find("version_install_and_cache_write"), std::string::npos);
}

TEST_F(LaunchPipeline, LaunchWaitsForTheInstancesLockAndACancelEndsTheWait) {
  struct Case {
    const char* name;
    bool cancel;  // else the lock is released
  };
  for (const Case c : {Case{"released", false}, Case{"cancelled", true}}) {
    SCOPED_TRACE(c.name);
    LaunchHarness h;
    auto held = h.env().services->instance_locks.lock(h.instance_dir());
    auto running = std::async(std::launch::async, [&] { return h.launch(); });
    ASSERT_TRUE(h.recorder().wait_for_stage("installing")) << h.recorder().everything();
    // Installing under the lock's holder would be the fault; what follows the stage waits.
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(h.recorder().stages().back(), "installing");
    if (c.cancel) {
      ASSERT_TRUE(h.cancel());
      auto result = running.get();
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "启动已取消");
      EXPECT_EQ(h.recorder().stages().back(), "cancelled");
      EXPECT_FALSE(h.has_report());
    } else {
      held.unlock();
      auto result = running.get();
      ASSERT_TRUE(result) << result.error();
      ASSERT_TRUE(h.recorder().wait_for_stage("completed")) << h.recorder().everything();
    }
    if (!c.cancel) {
      EXPECT_TRUE(h.env().services->instance_locks.try_lock(h.instance_dir()).has_value()) << "the launch gave it back";
    }
  }
}

}  // namespace
}  // namespace quenvar::launch::testing
