// The whole launch against instances prepared on disk: when the install scan runs, how a
// launch waits for its instance's lock, and a DLC change left half made.
#include <algorithm>
#include <future>
#include <map>
#include <optional>
#include <sstream>

#include "tests/fakes/archive_builder.h"
#include "tests/src/launch/launch_harness.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/pack_clients.h"

namespace quenvar::launch {
namespace {

using namespace vornic::fakes;
using nlohmann::ordered_json;

class WholeLaunch : public FakeGameTest {};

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
  return R"({"objects": {"icons/a.png": {"hash": ")" + sha1_hex(kAssetBody) + R"(", "size": )" +
         std::to_string(std::string_view(kAssetBody).size()) + "}}}";
}

TEST_F(WholeLaunch, OutputsReadyByTheInstallingStageTakeTheScanInsteadOfTheFullInstall) {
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
                                                                        {"sha1", sha1_hex(jar)},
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

// The launch waits for its instance's lock before its first step that can write into the
// instance, so nothing is written while another operation holds it. A cancel ends the wait; an
// instance deleted before the launch held it (here: while the holder held it) fails the launch
// and is not made again, whether the launch found the folder before the delete or after it.
TEST_F(WholeLaunch, LaunchWaitsForTheInstancesLockAndACancelEndsTheWait) {
  enum class Then { Released, Cancelled, Deleted };
  struct Case {
    const char* name;
    Then then;
  };
  for (const Case c : {Case{"released", Then::Released}, Case{"cancelled", Then::Cancelled},
                       Case{"deleted while the launch waited", Then::Deleted}}) {
    SCOPED_TRACE(c.name);
    LaunchHarness h;
    auto held = h.env().services->instance_locks.lock(h.instance_dir());
    auto running = std::async(std::launch::async, [&] { return h.launch(); });
    ASSERT_TRUE(h.recorder().wait_for_stage("preparing")) << h.recorder().everything();
    // Any step past the instance's lock would be the fault; what follows the first stage waits.
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(h.recorder().stages().back(), "preparing");
    switch (c.then) {
      case Then::Cancelled: {
        ASSERT_TRUE(h.cancel());
        auto result = running.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "启动已取消");
        EXPECT_EQ(h.recorder().stages().back(), "cancelled");
        EXPECT_FALSE(h.has_report());
        break;
      }
      case Then::Released: {
        held.unlock();
        auto result = running.get();
        ASSERT_TRUE(result) << result.error();
        ASSERT_TRUE(h.recorder().wait_for_stage("completed")) << h.recorder().everything();
        EXPECT_TRUE(h.env().services->instance_locks.try_lock(h.instance_dir()).has_value())
            << "the launch gave it back";
        break;
      }
      case Then::Deleted: {
        {
          // As a delete does it: folder and record under the configuration's lock.
          ConfigStore& store = h.env().services->config;
          auto config_lock = store.lock();
          fs::remove_all(h.instance_dir());
          auto config = store.load();
          ASSERT_TRUE(config) << config.error();
          config->instances.clear();
          ASSERT_TRUE(store.save(*config));
        }
        held.unlock();
        auto result = running.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "实例目录不存在，实例可能已被删除");
        EXPECT_EQ(h.recorder().stages().back(), "failed");
        EXPECT_FALSE(fs::exists(h.instance_dir())) << "the launch made the deleted instance's folder again";
        EXPECT_FALSE(h.has_report());
        break;
      }
    }
  }
}

// A DLC change that a killed process left half made in the instance is settled by the launch, as
// the next DLC command would settle it, before the game starts: an update that had not written
// its state is undone, a disable is completed.
TEST_F(WholeLaunch, ADlcChangeLeftHalfMadeIsSettledBeforeTheGameStarts) {
  namespace packs = vornic::packs;
  struct Silent final : packs::ProgressSink {
    tl::expected<void, std::string> emit(const packs::DownloadProgressPayload&) override { return {}; }
  };
  struct Case {
    const char* name;
    bool update;  // else a disable
    std::map<std::string, std::optional<std::string>> files;
    bool enabled;
    std::string line;
  };
  const Case cases[] = {
      {"an update killed after it wrote the options",
       true,
       {{"options.txt", "dlc options 1"}, {"mods/extra.jar", "jar 1"}, {"config/extra.cfg", std::nullopt}},
       true,
       "[DLC] 已撤销未完成的 DLC extra 操作"},
      {"a disable killed after it deleted the mod",
       false,
       {{"options.txt", "player's options"}, {"mods/extra.jar", std::nullopt}},
       false,
       "[DLC] 已完成中断的 DLC extra 操作"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchHarness h;
    const fs::path dir = h.instance_dir();
    vornic::fakes::write_file(dir / "options.txt", "player's options");
    auto serve = [&](const std::string& name, const std::string& version,
                     const std::vector<vornic::fakes::ZipEntry>& files) {
      std::vector<vornic::fakes::ZipEntry> entries{
          {"metadata.json", R"({"format_version":1,"id":"extra","name":"Extra","version":")" + version + "\"}"}};
      entries.insert(entries.end(), files.begin(), files.end());
      const fs::path zip = dir.parent_path() / name;
      vornic::fakes::write_zip(zip, entries);
      h.server().route("/dlc/" + name, vornic::fakes::status_only(200, vornic::fakes::read_file(zip)));
      return h.server().url("/dlc/" + name);
    };
    const std::string v1 = serve("v1.zip", "1.0", {{".minecraft/options.txt", "dlc options 1"}, {".minecraft/mods/extra.jar", "jar 1"}});
    const std::string v2 = serve("v2.zip", "2.0", {{".minecraft/options.txt", "dlc options 2"}, {".minecraft/config/extra.cfg", "cfg 2"}});
    vornic::core::HttpClient client(packs::pack_archive_client_settings());
    Silent events;
    const packs::DlcInstance instance{dir, "inst", "", "1.20.1"};
    auto installed = packs::install_dlc_package(client, events, instance, {"extra", v1, std::nullopt, false, 1});
    ASSERT_TRUE(installed) << installed.error().message;

    packs::DlcChangeFaults killed;
    if (c.update) {
      killed.proceed = [&](std::size_t) { return vornic::fakes::read_file(dir / "options.txt") != "dlc options 2"; };
      ASSERT_FALSE(packs::install_dlc_package(client, events, instance, {"extra", v2, std::nullopt, true, 2}, {}, killed));
      ASSERT_EQ(vornic::fakes::read_file(dir / "options.txt"), "dlc options 2") << "the kill came too early";
    } else {
      killed.proceed = [&](std::size_t) { return fs::exists(dir / "mods/extra.jar"); };
      ASSERT_FALSE(packs::set_dlc_enabled(instance, "extra", false, {}, killed));
      ASSERT_EQ(vornic::fakes::read_file(dir / "options.txt"), "dlc options 1") << "the kill came too late";
    }

    auto launched = h.launch();
    ASSERT_TRUE(launched) << launched.error() << h.recorder().everything();
    ASSERT_TRUE(h.recorder().wait_for_stage("completed")) << h.recorder().everything();
    for (const auto& [path, content] : c.files) {
      if (content) {
        EXPECT_EQ(vornic::fakes::read_file(dir / path), *content) << path;
      } else {
        EXPECT_FALSE(fs::exists(dir / path)) << path;
      }
    }
    auto state = packs::read_dlc_state(dir, "extra");
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_EQ(state->version, "1.0");
    EXPECT_EQ(state->enabled, c.enabled);
    EXPECT_FALSE(fs::exists(packs::dlc_state_dir(dir, "extra") / "unfinished"));
    const auto lines = h.recorder().lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << h.recorder().everything();
  }
}

}  // namespace
}  // namespace quenvar::launch

namespace quenvar::launch {
namespace {

// A DLC change that cannot finish now (here a disable whose state file's place holds a folder)
// never keeps the game from starting: the launch logs the change's error and goes on, and the
// change stays recorded for the next DLC command.
TEST_F(WholeLaunch, ADlcChangeThatCannotFinishNowIsLoggedAndTheGameStarts) {
  namespace packs = vornic::packs;
  struct Silent final : packs::ProgressSink {
    tl::expected<void, std::string> emit(const packs::DownloadProgressPayload&) override { return {}; }
  };
  LaunchHarness h;
  const fs::path dir = h.instance_dir();
  const fs::path zip = dir.parent_path() / "v1.zip";
  vornic::fakes::write_zip(zip, {{"metadata.json", R"({"format_version":1,"id":"extra","name":"Extra","version":"1.0"})"},
                                 {".minecraft/mods/extra.jar", "jar 1"}});
  h.server().route("/dlc/v1.zip", vornic::fakes::status_only(200, vornic::fakes::read_file(zip)));
  vornic::core::HttpClient client(packs::pack_archive_client_settings());
  Silent events;
  const packs::DlcInstance instance{dir, "inst", "", "1.20.1"};
  ASSERT_TRUE(packs::install_dlc_package(client, events, instance, {"extra", h.server().url("/dlc/v1.zip"), std::nullopt, false, 1}));
  packs::DlcChangeFaults killed;
  killed.proceed = [](std::size_t) { return false; };  // before its first step: the disabled state
  ASSERT_FALSE(packs::set_dlc_enabled(instance, "extra", false, {}, killed));
  const fs::path state_file = packs::dlc_state_dir(dir, "extra") / "state.json";
  fs::remove(state_file);
  vornic::fakes::write_file(state_file / "in-the-way", "");

  auto launched = h.launch();
  ASSERT_TRUE(launched) << launched.error() << h.recorder().everything();
  ASSERT_TRUE(h.recorder().wait_for_stage("completed")) << h.recorder().everything();
  const auto lines = h.recorder().lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("[DLC] 写入 DLC 状态失败"); }))
      << h.recorder().everything();
  EXPECT_TRUE(fs::exists(packs::dlc_state_dir(dir, "extra") / "unfinished")) << "kept for the next DLC command";
}

}  // namespace
}  // namespace quenvar::launch
