/*
 * Tests whether a launch may skip install work, judged by the install marker in the game root and
 * by a scan of its outputs. decide_warm_start returns warm when the launch outputs are present,
 * and fast when a valid marker is also there and nothing forces a check. It logs a line when it is
 * fast, or warm without a valid marker. run_warm_install_scan checks the libraries, here or in
 * external folders, then the asset objects and the index, and writes the marker when all of them
 * pass. mark_install_started flags a begun install, and until write_install_marker follows,
 * neither the marker nor the scan lets a launch skip the install.
 */
#include "vornic-launch/launch/warm_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/fakes/scoped_temp_dir.h"
#include "tests/vornic-launch/launch/ready_game_root.h"
#include "vornic-launch/launch/install_marker.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;
using loaders::Loader;

class WarmStartTest : public ::testing::Test {
 protected:
  // force is the switch that ignores a valid marker; every log line is collected in lines_.
  WarmFlags decide(bool force = false) {
    return decide_warm_start(config_, force, [this](std::string_view l) { lines_.emplace_back(l); });
  }
  // The line decide logs when the outputs are present but there is no valid marker.
  std::string ready_without_marker() const {
    return "[LAUNCH] launch outputs ready without cache marker: " + config_.game_root.string();
  }
  ScopedTempDir tmp_;
  // Declared after tmp_ because members initialize in declaration order, and the folder must exist
  // before the root is filled.
  LocalLaunchConfig config_ = ready_game_root(tmp_.path());
  std::vector<std::string> lines_;
};

// The marker is invalid before it is written and valid afterwards; the decision is then fast and
// warm, and logs the marker's path.
TEST_F(WarmStartTest, RoundTripMakesTheStartFast) {
  EXPECT_FALSE(install_marker_valid(config_));
  ASSERT_TRUE(write_install_marker(config_));
  EXPECT_TRUE(install_marker_valid(config_));
  const WarmFlags flags = decide();
  EXPECT_TRUE(flags.fast);
  EXPECT_TRUE(flags.warm);
  EXPECT_EQ(lines_, std::vector<std::string>{"[LAUNCH] fast install cache ready: " +
                                             install_marker_path(config_).string()});
}

// Each change, made after a freshly written marker, must invalidate it. The start stays warm,
// because the outputs remain, but is no longer fast.
TEST_F(WarmStartTest, EveryChangeMakesTheMarkerStale) {
  struct Case {
    const char* name;
    std::function<void(LocalLaunchConfig&)> change;
  } cases[] = {
      {"document touched", [](LocalLaunchConfig& c) {
         // Three seconds later with the same size, so the marker must record the document's time
         // as well as its size.
         fs::last_write_time(c.version_json_path,
                             fs::last_write_time(c.version_json_path) + std::chrono::seconds(3));
       }},
      {"document grew", [](LocalLaunchConfig& c) { write_file(c.version_json_path, R"({"id":"1.20.1" })"); }},
      {"loader version changed", [](LocalLaunchConfig& c) { c.loader_version = "x"; }},
      {"loader changed", [](LocalLaunchConfig& c) { c.loader = Loader::Fabric; }},
      {"game version changed", [](LocalLaunchConfig& c) { c.game_version = "1.20.2"; }},
      {"other schema", [](LocalLaunchConfig& c) {
         std::string text = read_file(install_marker_path(c));
         // Overwrites the marker's first eight characters with schema=1, which must not be
         // accepted as the current schema.
         text.replace(0, 8, "schema=1");
         write_file(install_marker_path(c), text);
       }},
      {"marker removed", [](LocalLaunchConfig& c) { fs::remove(install_marker_path(c)); }},
  };
  const LocalLaunchConfig original = config_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the config and document and writes a fresh marker, so that each case changes
    // exactly one thing from a valid state.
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
    EXPECT_EQ(lines_, std::vector<std::string>{ready_without_marker()});
  }
}

TEST_F(WarmStartTest, ForceOrMissingOutputsMakeTheStartCold) {
  ASSERT_TRUE(write_install_marker(config_));
  // Called before any change below, while the marker is still valid.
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

TEST_F(WarmStartTest, WarmScanFindsFilesHereOrInAnotherLauncher) {
  const fs::path prism_libs = tmp_ / "prism-libraries";
  write_file(tmp_ / "libraries" / "a" / "a.jar", "a");
  write_file(prism_libs / "b" / "b.jar", "b");
  write_file(tmp_ / "assets" / "indexes" / "5.json", "{}");
  loaders::Version version;
  // One library sits in the game root and one only in the external folder, so both places are
  // searched. The one with no path is skipped, since the scan still passes.
  version.libraries = {{"a", {}, "a/a.jar", {}, {}}, {"no-path", {}, {}, {}, {}}, {"b", {}, "b/b.jar", {}, {}}};
  // Index id "5", which the scan looks for as assets/indexes/5.json.
  version.assets_index = loaders::AssetIndex{"5", "", "", 0, {}};
  const std::vector<fs::path> external = {prism_libs};
  const auto log = [this](std::string_view l) { lines_.emplace_back(l); };

  auto passed = run_warm_install_scan(config_, version, external, log);
  ASSERT_TRUE(passed);
  EXPECT_TRUE(*passed);
  EXPECT_TRUE(install_marker_valid(config_)) << "a passed scan writes the marker";

  // These changes accumulate. Each scan logs exactly one line, so it stops at the first miss. The
  // expected lines show the order: libraries before asset objects, and objects before the index. A
  // missing library is named by its path in the game root, not in the external folder.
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
// The decision says the outputs are ready without a marker only where there is no valid one: a
// valid marker that the mark overrules is not missing, and the scan names the mark.
TEST_F(WarmStartTest, AnUnfinishedInstallIsTrustedByNeitherTheMarkerNorTheScan) {
  write_file(tmp_ / "assets" / "indexes" / "5.json", "{}");
  loaders::Version version;
  version.assets_index = loaders::AssetIndex{"5", "", "", 0, {}};
  const auto log = [this](std::string_view l) { lines_.emplace_back(l); };
  const std::string unfinished = "[LAUNCH] warm install check found unfinished install: " +
                                 (tmp_ / ".launcher-cache" / "1.20.1.install-started").string();

  struct Case {
    const char* name;
    bool marker_before;  // a valid marker from an earlier install (a forced check began another)
    std::vector<std::string> decision_lines;
  };
  // Without a marker, the decision logs the ready-without-marker line. With a valid earlier marker
  // it logs nothing, yet fast stays false because the started mark overrules that marker.
  for (const Case& c : {Case{"no marker", false, {ready_without_marker()}}, Case{"a valid marker from before", true, {}}}) {
    SCOPED_TRACE(c.name);
    // Clears both the marker and the started mark, which live under .launcher-cache, so each case
    // begins clean.
    fs::remove_all(tmp_ / ".launcher-cache");
    if (c.marker_before) ASSERT_TRUE(write_install_marker(config_));
    ASSERT_TRUE(mark_install_started(config_));

    lines_.clear();
    const WarmFlags flags = decide();
    EXPECT_FALSE(flags.fast);
    EXPECT_TRUE(flags.warm) << "the outputs are there; only the install stage must not be skipped";
    EXPECT_EQ(lines_, c.decision_lines);
    lines_.clear();
    auto scan = run_warm_install_scan(config_, version, {}, log);
    ASSERT_TRUE(scan);
    EXPECT_FALSE(*scan);
    EXPECT_EQ(lines_, std::vector<std::string>{unfinished});
    // Whatever marker state was there is left as it was: a failed scan neither writes nor removes
    // one.
    EXPECT_EQ(install_marker_valid(config_), c.marker_before) << "the scan writes no marker";

    // The install's own marker ends it: the next launch is fast again.
    ASSERT_TRUE(write_install_marker(config_));
    EXPECT_TRUE(decide().fast);
  }
  // A game root no unfinished install touched keeps the cheap scan.
  fs::remove(install_marker_path(config_));
  // The last case's marker closed the started install, so with that marker gone the scan runs only
  // its ordinary checks and passes.
  lines_.clear();
  auto scan = run_warm_install_scan(config_, version, {}, log);
  ASSERT_TRUE(scan);
  EXPECT_TRUE(*scan);
}

}  // namespace
}  // namespace vornic::launch
