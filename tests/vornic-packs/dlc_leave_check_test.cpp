// A disable or a removal that could not set the player's content aside: it fails with the reason
// before it begins, so the DLC stays as it was and no unfinished change is left to stop the next
// command of the instance.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dlc_test_support.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::as_player;
using fakes::Dlc;
using fakes::package;
using fakes::read_file;
using fakes::tree_of;
using fakes::write_file;

// x wrote over the player's config; then the player moved their config folder elsewhere and left
// a link in its place, so x's leaving must keep the player's original in the set-aside folder.
struct LinkedConfig : Dlc {
  fs::path elsewhere = dir / "elsewhere";

  LinkedConfig() {
    write_file(at("config/a.cfg"), "ORIG");
    EXPECT_TRUE(install("x", serve("x.zip", package("x", "1.0", {{"config/a.cfg", "X"}}))));
    fs::create_directories(elsewhere);
    fs::rename(at("config"), elsewhere / "config");
    fs::create_directory_symlink(elsewhere / "config", at("config"));
  }
  Result<DownloadModpackResult> leave(const std::string& how) {
    return how == "remove" ? remove_dlc(instance, "x") : set_dlc_enabled(instance, "x", false);
  }
};

TEST(DlcLeaving, ASetAsideThatCannotBeWrittenFailsBeforeTheDlcChanges) {
  struct Case {
    std::string name;
    std::function<void(LinkedConfig&)> block;
    std::function<void(LinkedConfig&)> clear;
    std::string text;  // "{inst}" for the instance folder
    bool stops_all;    // a link stops every DLC command until it goes, a permission only what needs it
  };
  const std::vector<Case> cases = {
      {"the set-aside folder is read-only",
       [](LinkedConfig& t) {
         fs::create_directories(t.at(".quenvar/dlc-set-aside"));
         ::chmod(t.at(".quenvar/dlc-set-aside").c_str(), 0555);
       },
       [](LinkedConfig& t) { ::chmod(t.at(".quenvar/dlc-set-aside").c_str(), 0755); },
       "无法写入 {inst}/.quenvar/dlc-set-aside: Permission denied；DLC x 保持原样", false},
      {"the set-aside folder cannot be made",
       [](LinkedConfig& t) { ::chmod(t.at(".quenvar").c_str(), 0555); },
       [](LinkedConfig& t) { ::chmod(t.at(".quenvar").c_str(), 0755); },
       "无法写入 {inst}/.quenvar: Permission denied；DLC x 保持原样", false},
      // Refused as any link in place of the launcher's own folders is.
      {"the DLC's set-aside folder is a link",
       [](LinkedConfig& t) {
         fs::create_directories(t.elsewhere / "kept");
         fs::create_directories(t.at(".quenvar/dlc-set-aside"));
         fs::create_directory_symlink(t.elsewhere / "kept", t.at(".quenvar/dlc-set-aside/x"));
       },
       [](LinkedConfig& t) { fs::remove(t.at(".quenvar/dlc-set-aside/x")); },
       "DLC 数据位置是符号链接，已拒绝操作: {inst}/.quenvar/dlc-set-aside/x", true},
  };
  for (const Case& c : cases) {
    for (const std::string how : {"remove", "disable"}) {
      SCOPED_TRACE(c.name + ", " + how);
      LinkedConfig t;
      c.block(t);
      const auto instance = tree_of(t.instance.dir);
      const auto theirs = tree_of(t.elsewhere);

      const auto failed = as_player(t.dir.path(), [&] { return t.leave(how); });
      std::string text = c.text;
      text.replace(text.find("{inst}"), 6, t.instance.dir.string());
      EXPECT_EQ(failed.value_or("it went through"), text);
      EXPECT_EQ(tree_of(t.instance.dir), instance) << "the DLC is as it was, with no unfinished change";
      EXPECT_EQ(tree_of(t.elsewhere), theirs);
      auto listed = read_local_dlc_states(t.instance.dir);
      EXPECT_TRUE(listed && listed->size() == 1 && listed->front().enabled) << "x is listed, enabled, as before";
      if (!c.stops_all) {
        auto next = recover_unfinished_dlc_changes(t.instance.dir, {});
        EXPECT_TRUE(next) << "the next command is not stopped: " << next.error().message;
      }

      c.clear(t);
      auto left = t.leave(how);
      EXPECT_TRUE(left) << left.error().message;
      if (!left) continue;
      EXPECT_EQ(read_file(t.at(".quenvar/dlc-set-aside/x/config/a.cfg")), "ORIG");
      EXPECT_EQ(read_file(t.elsewhere / "config/a.cfg"), "X") << "nothing is written through the player's link";
    }
  }
}

}  // namespace
}  // namespace vornic::packs
