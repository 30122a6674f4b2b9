#include "vornic-launch/launch/install_marker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;
using loaders::Loader;

class InstallMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.version_name = "1.20.1";
    config_.game_root = tmp_.path();
    config_.version_json_path = tmp_ / "1.20.1.json";
    config_.game_version = "1.20.1";
    config_.loader = Loader::Vanilla;
    write_file(config_.version_json_path, R"({"id":"1.20.1"})");
    // Ready outputs: the version JAR, libraries and at least one asset object.
    write_file(tmp_ / "1.20.1.jar", "jar");
    fs::create_directories(tmp_ / "libraries");
    write_file(tmp_ / "assets" / "objects" / "ab" / "abcd", "o");
  }
  WarmFlags decide(bool force = false) {
    return decide_warm_start(config_, force, [this](std::string_view l) { lines_.emplace_back(l); });
  }
  ScopedTempDir tmp_;
  LocalLaunchConfig config_;
  std::vector<std::string> lines_;
};

TEST_F(InstallMarkerTest, ContentNamesDocumentStateAndVersions) {
  struct stat st {};
  ASSERT_EQ(::stat(config_.version_json_path.c_str(), &st), 0);
  const long long ms = static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  auto content = install_marker_content(config_);
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, "schema=2\nversion=1.20.1\nmetadata_len=15\nmetadata_modified_ms=" + std::to_string(ms) +
                          "\nloader=Vanilla\nloader_version=\nmc=1.20.1\n");
  EXPECT_EQ(install_marker_path(config_), tmp_ / ".launcher-cache" / "1.20.1.install-ok");
}

TEST_F(InstallMarkerTest, RoundTripMakesTheStartFast) {
  EXPECT_FALSE(install_marker_valid(config_));
  ASSERT_TRUE(write_install_marker(config_));
  EXPECT_TRUE(install_marker_valid(config_));
  const WarmFlags flags = decide();
  EXPECT_TRUE(flags.fast);
  EXPECT_TRUE(flags.warm);
  EXPECT_EQ(lines_, std::vector<std::string>{"[LAUNCH] fast install cache ready: " +
                                             install_marker_path(config_).string()});
}

TEST_F(InstallMarkerTest, EveryChangeMakesTheMarkerStale) {
  struct Case {
    const char* name;
    std::function<void(LocalLaunchConfig&)> change;
  } cases[] = {
      {"document touched", [](LocalLaunchConfig& c) {
         fs::last_write_time(c.version_json_path,
                             fs::last_write_time(c.version_json_path) + std::chrono::seconds(3));
       }},
      {"document grew", [](LocalLaunchConfig& c) { write_file(c.version_json_path, R"({"id":"1.20.1" })"); }},
      {"loader version changed", [](LocalLaunchConfig& c) { c.loader_version = "x"; }},
      {"loader changed", [](LocalLaunchConfig& c) { c.loader = Loader::Fabric; }},
      {"game version changed", [](LocalLaunchConfig& c) { c.game_version = "1.20.2"; }},
      {"other schema", [](LocalLaunchConfig& c) {
         std::string text = read_file(install_marker_path(c));
         text.replace(0, 8, "schema=1");
         write_file(install_marker_path(c), text);
       }},
      {"marker removed", [](LocalLaunchConfig& c) { fs::remove(install_marker_path(c)); }},
  };
  const LocalLaunchConfig original = config_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_ = original;
    write_file(config_.version_json_path, R"({"id":"1.20.1"})");
    ASSERT_TRUE(write_install_marker(config_));
    ASSERT_TRUE(install_marker_valid(config_));
    c.change(config_);
    EXPECT_FALSE(install_marker_valid(config_));
    lines_.clear();
    const WarmFlags flags = decide();
    EXPECT_FALSE(flags.fast);
    EXPECT_TRUE(flags.warm);
    EXPECT_EQ(lines_, std::vector<std::string>{"[LAUNCH] launch outputs ready without cache marker: " +
                                               config_.game_root.string()});
  }
}

TEST_F(InstallMarkerTest, ForceOrMissingOutputsMakeTheStartCold) {
  ASSERT_TRUE(write_install_marker(config_));
  EXPECT_FALSE(decide(true).warm) << "the switch ignores a valid marker";
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"empty asset objects", [&] { fs::remove_all(tmp_ / "assets" / "objects" / "ab"); }},
      {"no libraries folder", [&] { fs::remove_all(tmp_ / "libraries"); }},
      {"no version JAR", [&] { fs::remove(tmp_ / "1.20.1.jar"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    lines_.clear();
    const WarmFlags flags = decide();
    EXPECT_FALSE(flags.warm);
    EXPECT_FALSE(flags.fast);
    EXPECT_TRUE(lines_.empty());
  }
}

TEST_F(InstallMarkerTest, WarmScanFindsFilesHereOrInAnotherLauncher) {
  const fs::path prism_libs = tmp_ / "prism-libraries";
  write_file(tmp_ / "libraries" / "a" / "a.jar", "a");
  write_file(prism_libs / "b" / "b.jar", "b");
  write_file(tmp_ / "assets" / "indexes" / "5.json", "{}");
  loaders::Version version;
  version.libraries = {{"a", {}, "a/a.jar", {}, {}}, {"no-path", {}, {}, {}, {}}, {"b", {}, "b/b.jar", {}, {}}};
  version.assets_index = loaders::AssetIndex{"5", "", "", 0, {}};
  const std::vector<fs::path> external = {prism_libs};
  const auto log = [this](std::string_view l) { lines_.emplace_back(l); };

  auto passed = run_warm_install_scan(config_, version, external, log);
  ASSERT_TRUE(passed);
  EXPECT_TRUE(*passed);
  EXPECT_TRUE(install_marker_valid(config_)) << "a passed scan writes the marker";

  struct Case {
    const char* name;
    std::function<void()> change;
    std::string line;
  } cases[] = {
      {"missing index", [&] { fs::remove(tmp_ / "assets" / "indexes" / "5.json"); },
       "[LAUNCH] warm install check missing assets index: " + (tmp_ / "assets" / "indexes" / "5.json").string()},
      {"no asset objects", [&] { fs::remove_all(tmp_ / "assets" / "objects" / "ab"); },
       "[LAUNCH] warm install check missing assets objects: " + (tmp_ / "assets" / "objects").string()},
      {"library missing everywhere", [&] { fs::remove(prism_libs / "b" / "b.jar"); },
       "[LAUNCH] warm install check missing library: " + tmp_.path().string() + "/libraries/b/b.jar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    lines_.clear();
    auto scan = run_warm_install_scan(config_, version, external, log);
    ASSERT_TRUE(scan);
    EXPECT_FALSE(*scan);
    EXPECT_EQ(lines_, std::vector<std::string>{c.line});
  }
}

// An install that began and wrote no marker leaves outputs that look ready: until a marker is
// written after it, neither a marker left from before nor the scan lets a launch skip the install.
TEST_F(InstallMarkerTest, AnUnfinishedInstallIsTrustedByNeitherTheMarkerNorTheScan) {
  write_file(tmp_ / "assets" / "indexes" / "5.json", "{}");
  loaders::Version version;
  version.assets_index = loaders::AssetIndex{"5", "", "", 0, {}};
  const auto log = [this](std::string_view l) { lines_.emplace_back(l); };
  const std::string unfinished =
      "[LAUNCH] warm install check found unfinished install: " + install_started_path(config_).string();
  EXPECT_EQ(install_started_path(config_), tmp_ / ".launcher-cache" / "1.20.1.install-started");

  struct Case {
    const char* name;
    bool marker_before;  // a valid marker from an earlier install (a forced check began another)
  };
  for (const Case c : {Case{"no marker", false}, Case{"a valid marker from before", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp_ / ".launcher-cache");
    if (c.marker_before) ASSERT_TRUE(write_install_marker(config_));
    ASSERT_TRUE(mark_install_started(config_));
    EXPECT_TRUE(install_unfinished(config_));

    lines_.clear();
    const WarmFlags flags = decide();
    EXPECT_FALSE(flags.fast);
    EXPECT_TRUE(flags.warm) << "the outputs are there; only the install stage must not be skipped";
    lines_.clear();
    auto scan = run_warm_install_scan(config_, version, {}, log);
    ASSERT_TRUE(scan);
    EXPECT_FALSE(*scan);
    EXPECT_EQ(lines_, std::vector<std::string>{unfinished});
    EXPECT_EQ(install_marker_valid(config_), c.marker_before) << "the scan writes no marker";

    // The install's own marker ends it: the next launch is fast again.
    ASSERT_TRUE(write_install_marker(config_));
    EXPECT_FALSE(install_unfinished(config_));
    EXPECT_TRUE(decide().fast);
  }
  // A game root no unfinished install touched keeps the cheap scan.
  fs::remove(install_marker_path(config_));
  lines_.clear();
  auto scan = run_warm_install_scan(config_, version, {}, log);
  ASSERT_TRUE(scan);
  EXPECT_TRUE(*scan);
}

TEST_F(InstallMarkerTest, WriteFailuresNameTheirStep) {
  fs::remove(config_.version_json_path);
  auto no_doc = write_install_marker(config_);
  ASSERT_FALSE(no_doc);
  EXPECT_TRUE(no_doc.error().text().starts_with("读取版本元数据状态失败: "));

  write_file(tmp_ / "blocked", "x");
  config_.game_root = tmp_ / "blocked";  // a file where the game root's folder should be
  auto no_dir = write_install_marker(config_);
  ASSERT_FALSE(no_dir);
  EXPECT_TRUE(no_dir.error().text().starts_with("创建启动缓存目录失败: "));
  auto no_mark = mark_install_started(config_);
  ASSERT_FALSE(no_mark);
  EXPECT_TRUE(no_mark.error().text().starts_with("创建启动缓存目录失败: "));
}

}  // namespace
}  // namespace vornic::launch
