// The launcher's own folders of the DLCs in an instance, where the player put a symbolic link (or
// a file) in place of one: every DLC change refuses with a text that names it before anything
// changes, and the player's folder the link leads to keeps everything it held.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dlc_test_support.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/json_write.h"
#include "vornic-core/sha.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::Dlc;
using fakes::package;
using fakes::read_file;
using fakes::tree_of;
using fakes::write_file;

// x writes over the player's options and adds a config of its own; y is a second DLC.
struct Instance : Dlc {
  std::map<std::string, std::string> url;
  fs::path elsewhere = dir / "elsewhere";  // the player's folder outside the instance

  Instance() {
    url["x"] = serve("x.zip", package("x", "1.0", {{"options.txt", "X"}, {"config/x.cfg", "X cfg"}}));
    url["y"] = serve("y.zip", package("y", "1.0", {{"mods/y.jar", "Y"}}));
    write_file(at("options.txt"), "P");
  }
  // The player moves the instance's `relative` (when it stands) to their own folder, which also
  // keeps a note of theirs, and leaves a link to it in its place.
  void link_elsewhere(const std::string& relative) {
    fs::create_directories(elsewhere.parent_path());
    if (present(relative)) {
      fs::rename(at(relative), elsewhere);
    } else {
      fs::create_directories(elsewhere);
    }
    write_file(elsewhere / "notes.txt", "mine");
    fs::create_directories(at(relative).parent_path());
    fs::create_directory_symlink(elsewhere, at(relative));
  }
  Result<void> step(const std::string& s, const DlcChangeFaults& faults = {}) {
    if (s == "take up") return recover_unfinished_dlc_changes(instance.dir, {}, faults);
    const std::string id = s.substr(1);
    auto r = s[0] == '+' ? install(id, url.at(id), std::nullopt, false, faults)
             : s[0] == 'r' ? remove_dlc(instance, id, {}, faults)
                           : set_dlc_enabled(instance, id, s[0] == 'e', {}, faults);
    if (!r) return tl::unexpected(r.error());
    return {};
  }
};

// Leaves x's install killed once it kept a copy of the player's options and wrote its own there.
void killed_install_kept_a_copy(Instance& t) {
  for (std::size_t steps = 0; steps < 16; ++steps) {
    DlcChangeFaults killed;
    killed.proceed = [steps](std::size_t step) { return step < steps; };
    ASSERT_FALSE(t.step("+x", killed)) << "no step left to be killed at";
    if (t.content("options.txt") == "X" && !fakes::list_files(t.at(".quenvar/dlc/x/unfinished/saved")).empty()) return;
    ASSERT_TRUE(t.step("take up"));
  }
  FAIL() << "the install never kept a copy";
}

std::string linked_text(const fs::path& place) { return "DLC 数据位置是符号链接，已拒绝操作: " + place.string(); }

TEST(DlcOwnPlaces, ALinkInPlaceOfOneIsRefusedBeforeAnythingChanges) {
  struct Case {
    std::string name;
    std::vector<std::string> before;   // steps before the player links the place
    std::function<void(Instance&)> killed;  // a change a killed process left, before the link
    std::string linked;                // the place the player links to their folder
    std::string command;
  };
  const std::vector<Case> cases = {
      {"the launcher's folder, at the first install", {}, {}, ".quenvar", "+x"},
      {"the launcher's folder, at a removal", {"+x"}, {}, ".quenvar", "rx"},
      {"the DLC's folder, at its install", {"+y"}, {}, ".quenvar/dlc/x", "+x"},
      // Its package, its state and the player's note would all go with the folder.
      {"the DLC's folder, at its removal", {"+x"}, {}, ".quenvar/dlc/x", "rx"},
      {"another DLC's folder, at a removal", {"+x", "+y"}, {}, ".quenvar/dlc/y", "rx"},
      // Its record would be deleted there, and a kept copy moved in from there.
      {"the layer record's folder, at a removal", {"+x"}, {}, ".quenvar/dlc-layers", "rx"},
      {"the kept copies' folder, at a disable", {"+x"}, {}, ".quenvar/dlc-layers/kept", "dx"},
      {"the kept copies' folder, at an install over them", {"+x"}, {}, ".quenvar/dlc-layers/kept", "+y"},
      {"the set-aside folder, at a removal", {"+x"}, {}, ".quenvar/dlc-set-aside", "rx"},
      // The take-up would move the player's file from there into the instance.
      {"a killed install's kept copies, at the take-up", {}, killed_install_kept_a_copy, ".quenvar/dlc/x/unfinished/saved",
       "take up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance t;
    for (const std::string& s : c.before) ASSERT_TRUE(t.step(s)) << s;
    if (c.killed) ASSERT_NO_FATAL_FAILURE(c.killed(t));
    t.link_elsewhere(c.linked);
    const auto instance = tree_of(t.instance.dir);
    const auto theirs = tree_of(t.elsewhere);

    auto r = t.step(c.command);
    EXPECT_FALSE(r) << "the command went through the link";
    if (!r) EXPECT_EQ(r.error().message, linked_text(t.at(c.linked)));
    EXPECT_EQ(tree_of(t.instance.dir), instance) << "nothing changed, the link stays";
    EXPECT_EQ(tree_of(t.elsewhere), theirs) << "the player's folder keeps what it held";
  }
}

// An earlier release kept a DLC's backups in its folder: with that folder a link to the player's
// own, nothing there is read into the instance and nothing there is deleted.
TEST(DlcOwnPlaces, AnEarlierReleasesFolderBehindALinkIsNeverTakenUp) {
  Instance t;
  ASSERT_TRUE(t.step("+x"));
  const InstalledDlcState earlier{1, "old", "Old", "1.0", true, 1700000000, std::nullopt,
                                  {{"options.txt", core::sha_hex(core::DigestKind::Sha256, "OLD")}}};
  write_file(t.elsewhere / "state.json", core::json::dump_pretty(to_json(earlier)));
  write_file(t.elsewhere / "backup" / "options.txt", "their options");
  t.link_elsewhere(".quenvar/dlc/old");
  const auto instance = tree_of(t.instance.dir);
  const auto theirs = tree_of(t.elsewhere);

  for (const std::string& command : {"rx", "take up"}) {
    SCOPED_TRACE(command);
    auto r = t.step(command);
    EXPECT_FALSE(r);
    if (!r) EXPECT_EQ(r.error().message, linked_text(t.at(".quenvar/dlc/old")));
    EXPECT_EQ(tree_of(t.instance.dir), instance);
    EXPECT_EQ(tree_of(t.elsewhere), theirs);
  }
}

// A file where one of the launcher's folders belongs is named as well; once the player clears it,
// the same command goes through.
TEST(DlcOwnPlaces, AFileInPlaceOfAFolderIsNamedAndTheCommandWorksOnceItGoes) {
  struct Case {
    std::string name;
    std::string place;
  };
  const std::vector<Case> cases = {
      {"a file for the DLC root", ".quenvar/dlc"},
      {"a file for the set-aside folder", ".quenvar/dlc-set-aside"},
      {"a file for the layer record's folder", ".quenvar/dlc-layers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance t;
    write_file(t.at(c.place), "mine");
    const auto instance = tree_of(t.instance.dir);
    auto r = t.step("+x");
    EXPECT_FALSE(r);
    if (!r) EXPECT_EQ(r.error().message, "DLC 数据位置应为文件夹，已拒绝操作: " + t.at(c.place).string());
    EXPECT_EQ(tree_of(t.instance.dir), instance);

    fs::remove_all(t.at(c.place));
    EXPECT_TRUE(t.step("+x"));
    EXPECT_TRUE(t.step("rx"));
    EXPECT_EQ(t.players_files(), (std::vector<std::pair<std::string, std::string>>{{"options.txt", "P"}}));
  }
}

}  // namespace
}  // namespace vornic::packs
