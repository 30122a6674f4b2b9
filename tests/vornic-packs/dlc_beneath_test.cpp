// A pack update under an enabled DLC, held against its twin without a DLC: once the DLC has left,
// the instance holds what the same updates left where no DLC was ever enabled, and while the DLC
// is enabled its files stay in place.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dlc_test_support.h"
#include "pack_test_support.h"
#include "tests/fakes/fixtures.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/failure_record.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/update_merge.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::merge_update;
using fakes::Dlc;
using fakes::ZipEntry;

const fs::path kLayers = ".quenvar/dlc-layers/layers.json";
fs::path kept_copy(const std::string& name) { return fs::path(".quenvar/dlc-layers/kept") / name; }

// Every file and link of the instance with its content, the launcher's own state left out.
std::map<std::string, std::string> files_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto& [path, what] : fakes::tree_of(root)) {
    if (what != "folder" && !core::is_launcher_state_path(path)) out.emplace(path, what);
  }
  return out;
}

const std::vector<std::pair<std::string, std::string>> kV1 = {
    {"config/c.toml", "C1"}, {"config/d.toml", "D1"}, {"mods/a.jar", "A1"}};
// Changes c.toml, ships e.toml (the DLC's too), drops d.toml.
const std::vector<ZipEntry> kV2 = {{"config/c.toml", "C2"}, {"config/e.toml", "E2"}, {"mods/a.jar", "A1"}};
const std::vector<ZipEntry> kV3 = {{"config/c.toml", "C3"}, {"config/e.toml", "E3"}, {"mods/a.jar", "A3"}};
const std::vector<std::pair<std::string, std::string>> kDlcFiles = {
    {"config/c.toml", "CX"}, {"config/d.toml", "DX"}, {"config/e.toml", "EX"}, {"config/x-own.toml", "OX"}};

TEST(DlcBeneath, AnUpdateUnderAnEnabledDlcLeavesWhatItLeavesWithoutOnceTheDlcLeaves) {
  struct Player {
    const char* name;
    std::function<void(const fs::path&)> before_dlc;  // the player's change after v1
  } players[] = {
      {"no change", [](const fs::path&) {}},
      {"edited c.toml", [](const fs::path& dir) { fakes::write_file(dir / "config/c.toml", "player's c"); }},
      {"deleted d.toml", [](const fs::path& dir) { fs::remove(dir / "config/d.toml"); }},
      {"deleted c.toml", [](const fs::path& dir) { fs::remove(dir / "config/c.toml"); }},
  };
  const std::pair<const char*, ModpackUpdateStrategy> strategies[] = {{"balanced", ModpackUpdateStrategy::Balanced},
                                                                       {"conservative", ModpackUpdateStrategy::Conservative},
                                                                       {"overwrite", ModpackUpdateStrategy::Overwrite}};
  for (const Player& player : players) {
    for (const auto& [strategy_name, strategy] : strategies) {
      for (const bool removes : {false, true}) {
        SCOPED_TRACE(fmt::format("{}, v2 {}, the DLC {}", player.name, strategy_name, removes ? "removed" : "disabled"));
        Dlc dlc;
        const fs::path with = dlc.instance.dir;
        const fs::path twin = dlc.dir / "twin";
        for (const fs::path& dir : {with, twin}) {
          for (const auto& [path, bytes] : kV1) {
            fs::create_directories((dir / path).parent_path());
            fakes::write_file(dir / path, bytes);
          }
          ASSERT_TRUE(record_install_manifest(dir, "1", 1));
          player.before_dlc(dir);
        }
        const fs::path v2 = dlc.dir / "v2.zip";
        const fs::path v3 = dlc.dir / "v3.zip";
        fakes::write_zip(v2, kV2);
        fakes::write_zip(v3, kV3);
        const std::string url = dlc.serve("x", fakes::package("x", "1", kDlcFiles));
        ASSERT_TRUE(dlc.install("x", url));

        ASSERT_TRUE(merge_update(v2, with, "2", strategy, 2));
        ASSERT_TRUE(merge_update(v2, twin, "2", strategy, 2));
        for (const auto& [path, bytes] : kDlcFiles) EXPECT_EQ(dlc.content(path), bytes) << "the DLC's " << path << " in place";

        ASSERT_TRUE(removes ? dlc.run("rx", {}) : dlc.run("dx", {}));
        EXPECT_EQ(files_of(with), files_of(twin)) << "after the DLC left";
        EXPECT_EQ(read_install_manifest(with), read_install_manifest(twin));

        ASSERT_TRUE(merge_update(v3, with, "3", ModpackUpdateStrategy::Balanced, 3));
        ASSERT_TRUE(merge_update(v3, twin, "3", ModpackUpdateStrategy::Balanced, 3));
        EXPECT_EQ(files_of(with), files_of(twin)) << "after v3";
        EXPECT_EQ(read_install_manifest(with), read_install_manifest(twin));
      }
    }
  }
}


// While the DLC is enabled the player edits its files over two pack files. Once it leaves, with or
// without an update between, the edits stay and nothing is set beside them: what the twin that
// never had the DLC holds, where the player edited the pack's files. Under "overwrite" the twin's
// update replaces the edits; a DLC's leave throws nothing of the player's away, so they stay.
TEST(DlcBeneath, APlayersEditOverAPackFileStaysAloneOnceTheDlcLeaves) {
  const std::vector<std::pair<std::string, std::string>> v1 = {{"config/c.toml", "C1"}, {"mods/a.jar", "A1"}};
  const std::vector<ZipEntry> v2 = {{"config/c.toml", "C2"}, {"mods/a.jar", "A2"}};
  const std::vector<std::pair<std::string, std::string>> x_files = {{"config/c.toml", "CX"}, {"mods/a.jar", "AX"}};
  const std::map<std::string, std::string> edited = {{"config/c.toml", "player's c"}, {"mods/a.jar", "player's a"}};
  struct Case {
    const char* name;
    std::optional<ModpackUpdateStrategy> update;
  } const cases[] = {
      {"no update", std::nullopt},
      {"a balanced update", ModpackUpdateStrategy::Balanced},
      {"a conservative update", ModpackUpdateStrategy::Conservative},
      {"an overwrite update", ModpackUpdateStrategy::Overwrite},
  };
  for (const Case& c : cases) {
    for (const bool removes : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, the DLC {}", c.name, removes ? "removed" : "disabled"));
      Dlc dlc;
      const fs::path with = dlc.instance.dir;
      const fs::path twin = dlc.dir / "twin";
      for (const fs::path& dir : {with, twin}) {
        for (const auto& [path, bytes] : v1) {
          fs::create_directories((dir / path).parent_path());
          fakes::write_file(dir / path, bytes);
        }
        ASSERT_TRUE(record_install_manifest(dir, "1", 1));
      }
      ASSERT_TRUE(dlc.install("x", dlc.serve("x", fakes::package("x", "1", x_files))));
      for (const fs::path& dir : {with, twin}) {
        for (const auto& [path, bytes] : edited) fakes::write_file(dir / path, bytes);
      }
      if (c.update) {
        const fs::path v2_zip = dlc.dir / "v2.zip";
        fakes::write_zip(v2_zip, v2);
        ASSERT_TRUE(merge_update(v2_zip, with, "2", *c.update, 2));
        ASSERT_TRUE(merge_update(v2_zip, twin, "2", *c.update, 2));
      }
      ASSERT_TRUE(dlc.run(removes ? "rx" : "dx", {}));
      if (c.update == ModpackUpdateStrategy::Overwrite) {
        EXPECT_EQ(files_of(with), edited);
      } else {
        EXPECT_EQ(files_of(with), files_of(twin));
      }
    }
  }
}

// A layer record an earlier release wrote names no owner of its bottom layers: they are read as
// the player's, as that release read them, so the pack's file the DLC went over is set aside
// beside the player's edit when the DLC leaves. A layer that says "pack": false is the player's too.
TEST(DlcBeneath, AnEarlierReleasesRecordReadsItsBottomLayersAsThePlayers) {
  for (const bool says_not_the_packs : {false, true}) {
    SCOPED_TRACE(says_not_the_packs ? "\"pack\": false" : "no \"pack\" key");
    Dlc dlc;
    const fs::path dir = dlc.instance.dir;
    for (const auto& [path, bytes] : {std::pair{"config/c.toml", "C1"}, std::pair{"mods/a.jar", "A1"}}) {
      fs::create_directories((dir / path).parent_path());
      fakes::write_file(dir / path, bytes);
    }
    ASSERT_TRUE(record_install_manifest(dir, "1", 1));
    ASSERT_TRUE(dlc.install("x", dlc.serve("x", fakes::package("x", "1", {{"config/c.toml", "CX"}, {"mods/a.jar", "AX"}}))));
    ASSERT_EQ(fakes::read_file(dir / kept_copy("0")), "C1");
    ASSERT_EQ(fakes::read_file(dir / kept_copy("1")), "A1");
    auto record = nlohmann::json::parse(fakes::read_fixture("earlier-release/dlc-layers.json"));
    if (says_not_the_packs) record["paths"]["config/c.toml"][0]["pack"] = false;
    fakes::write_file(dir / kLayers, record.dump(2));
    fakes::write_file(dir / "config/c.toml", "player's c");

    ASSERT_TRUE(dlc.run("rx", {}));
    EXPECT_EQ(files_of(dir), (std::map<std::string, std::string>{{"config/c.toml", "player's c"},
                                                                 {"config/c.toml.before-dlc-x", "C1"},
                                                                 {"mods/a.jar", "A1"}}));
  }
}

// A repair killed after it wrote a kept copy beneath the DLC and before the record learned of it:
// the next DLC command takes the copy as it stands (the record and the copy agree,
// and it shows once the DLC leaves), and a copy no layer names goes: one under a name the record
// never handed out, and one whose number the record passed (saved with another path's placement).
TEST(DlcBeneath, ACopyBeneathThatAKillKeptFromTheRecordIsTakenAsItStands) {
  Dlc dlc;
  const fs::path dir = dlc.instance.dir;
  fs::create_directories(dir / "config");
  fakes::write_file(dir / "config/c.toml", "C1");
  ASSERT_TRUE(record_install_manifest(dir, "1", 1));
  ASSERT_TRUE(dlc.install("x", dlc.serve("x", fakes::package("x", "1", {{"config/c.toml", "CX"}}))));
  const auto layers = nlohmann::json::parse(fakes::read_file(dir / kLayers));
  ASSERT_EQ(layers["paths"]["config/c.toml"][0]["kept"], "0");
  // The repair's failure stays recorded until the repair ends.
  ASSERT_TRUE(write_failure_record(dir, DownloadFailureMarker{1, "pack", "Inst", "1", 1,
                                                              {{"config/c.toml", "f", {}, std::nullopt, std::nullopt, 2, "boom"}}}));
  fakes::write_file(dir / kept_copy("0"), "C2");
  const int next = layers["next_kept"].get<int>();
  auto passed = layers;
  passed["next_kept"] = next + 1;
  fakes::write_file(dir / kLayers, passed.dump(2));
  const fs::path passed_over = dir / kept_copy(std::to_string(next));
  const fs::path never_handed = dir / kept_copy(std::to_string(next + 1));
  fakes::write_file(passed_over, "left by a kill");
  fakes::write_file(never_handed, "left by a kill");

  ASSERT_TRUE(recover_unfinished_dlc_changes(dir, {}));
  const auto after = nlohmann::json::parse(fakes::read_file(dir / kLayers));
  EXPECT_EQ(after["paths"]["config/c.toml"][0]["sha256"], fakes::sha256_hex("C2"));
  EXPECT_EQ(after["paths"]["config/c.toml"][0].value("pack", false), true);
  EXPECT_FALSE(fs::exists(passed_over));
  EXPECT_FALSE(fs::exists(never_handed));
  ASSERT_TRUE(dlc.run("dx", {}));
  EXPECT_EQ(files_of(dir), (std::map<std::string, std::string>{{"config/c.toml", "C2"}}));
}

}  // namespace
}  // namespace vornic::packs
