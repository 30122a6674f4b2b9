// The whole launch against instances prepared on disk: when the install scan runs, and how a
// launch waits for its instance's lock.
#include <algorithm>
#include <future>
#include <sstream>

#include "tests/src/launch/launch_harness.h"

namespace quenvar::launch::testing {
namespace {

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
  return R"({"objects": {"icons/a.png": {"hash": ")" + sha1_of(kAssetBody) + R"(", "size": )" +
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

TEST_F(WholeLaunch, LaunchWaitsForTheInstancesLockAndACancelEndsTheWait) {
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
