// A pack update under an enabled DLC, held against its twin without a DLC: once the DLC has left,
// the instance holds what the same updates left where no DLC was ever enabled, and while the DLC
// is enabled its files stay in place.

#include <gtest/gtest.h>

#include "dlc_test_support.h"
#include "pack_test_support.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/update_merge.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::merge_update;
using fakes::Dlc;
using fakes::ZipEntry;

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

}  // namespace
}  // namespace vornic::packs
