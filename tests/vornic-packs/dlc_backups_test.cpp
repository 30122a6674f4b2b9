#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dlc_test_support.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::Dlc;
using fakes::package;
using fakes::write_file;

// As `cp -r` copies a folder, and the copy put in its place: every file anew, with the time its
// copy was made, here in the reverse order of their names (cp takes a folder's entries in the order
// the file system lists them).
void copy_without_times(const fs::path& dir) {
  const fs::path copy = dir.parent_path() / (dir.filename().string() + ".copy");
  fs::copy(dir, copy, fs::copy_options::recursive);
  fs::remove_all(dir);
  fs::rename(copy, dir);
  auto at = fs::file_time_type::clock::now();
  const std::vector<std::string> files = fakes::list_files(dir);
  for (auto it = files.rbegin(); it != files.rend(); ++it) fs::last_write_time(dir / *it, at += std::chrono::milliseconds(1));
}

// Two DLCs over the player's "options.txt": x1 writes "config/a.cfg" and "options.txt" ("X1"),
// z1 writes "options.txt" ("Z1") and "mods/m.jar", x2 writes "config/a.cfg" only; z2 writes x1's
// "options.txt", a third DLC y1 writes "options.txt" ("Y1") and y2 only "mods/n.jar". Whatever the
// order, once they are gone "options.txt" holds the player's latest content (and while x stays,
// its own); an older one of the
// player's may stay beside it, with one line for each copy set aside, and only where the player
// changed the file. A player's file that holds exactly a DLC's bytes is the player's all the same,
// and a disabled DLC's content never comes back from another DLC's backup of it.
TEST(DlcBackups, ThePlayersLatestContentIsInPlaceOnceTheDlcsLeave) {
  struct Case {
    std::string name;
    std::string players;  // what "options.txt" holds before any DLC
    // "+x" install x1, "+z" install z1, "+z2" install z2, "ux" update x to x2, "dx"/"ex" disable/enable, "rx"
    // remove, "E" the player writes "E" into "options.txt", "cp" copies the instance as `cp -r`
    // does (without file times), "clock" moves the time of every copy
    // the launcher keeps (x's of the player's file among them) an hour ahead
    std::vector<std::string> steps;
    std::vector<std::pair<std::string, std::string>> files;  // every file outside the launcher's folder at the end
    std::size_t lines;                                       // lines about a content set aside
  };
  const std::vector<Case> cases = {
      {"x, z, x again, x leaves, z again, z leaves", "P", {"+x", "+z", "+x", "rx", "+z", "rz"}, {{"options.txt", "P"}}, 0},
      {"x, z, the player's edit, x leaves, z again, z leaves",
       "P",
       {"+x", "+z", "E", "rx", "+z", "rz"},
       {{"options.txt", "E"}, {"options.txt.before-dlc-z", "P"}},
       1},
      {"x, the player's edit, z, x off and on, x updated, z leaves, x leaves",
       "P",
       {"+x", "E", "+z", "dx", "ex", "ux", "rz", "rx"},
       {{"options.txt", "E"}, {"options.txt.before-dlc-x", "P"}},
       1},
      {"x, the player's edit, z, x again, x leaves, z leaves",
       "P",
       {"+x", "E", "+z", "+x", "rx", "rz"},
       {{"options.txt", "E"}, {"options.txt.before-dlc-x", "P"}},
       1},
      {"the same, with x's backup made while the clock stood an hour ahead",
       "P",
       {"+x", "clock", "E", "+z", "+x", "rx", "rz"},
       {{"options.txt", "E"}, {"options.txt.before-dlc-x", "P"}},
       1},
      {"the DLC's bytes: install, remove", "X1", {"+x", "rx"}, {{"options.txt", "X1"}}, 0},
      {"the DLC's bytes: install, disable, remove", "X1", {"+x", "dx", "rx"}, {{"options.txt", "X1"}}, 0},
      {"the DLC's bytes: install, disable, enable, remove", "X1", {"+x", "dx", "ex", "rx"}, {{"options.txt", "X1"}}, 0},
      {"the DLC's bytes under z: z, x, x leaves, z leaves", "X1", {"+z", "+x", "rx", "rz"}, {{"options.txt", "X1"}}, 0},
      {"x's backup of z's file, x leaves while z is disabled", "P", {"+z", "+x", "dz", "rx", "rz"}, {{"options.txt", "P"}}, 0},
      {"the DLC's bytes: install, the player's edit, remove",
       "X1",
       {"+x", "E", "rx"},
       {{"options.txt", "E"}, {"options.txt.before-dlc-x", "X1"}},
       1},
      {"the DLC's bytes: install, update, remove", "X1", {"+x", "ux", "rx"}, {{"options.txt", "X1"}}, 0},
      {"x, z at 2.0 with x's bytes, z at 1.0, z leaves", "P", {"+x", "+z2", "+z", "rz"},
       {{"config/a.cfg", "X1"}, {"options.txt", "X1"}}, 0},
      {"y, x, z, y leaves, z leaves, x leaves", "P", {"+y", "+x", "+z", "ry", "rz", "rx"}, {{"options.txt", "P"}}, 0},
      {"x, z, the player's edit, z again, z leaves, x leaves",
       "P",
       {"+x", "+z", "E", "+z", "rz", "rx"},
       {{"options.txt", "E"}, {"options.txt.before-dlc-x", "P"}},
       1},
      {"z, the player's edit, y, z again, y leaves, z leaves",
       "P",
       {"+z", "E", "+y", "+z", "ry", "rz"},
       {{"options.txt", "E"}, {"options.txt.before-dlc-z", "P"}},
       1},
      {"y, x, y updated without the file, x leaves", "P", {"+y", "+x", "uy", "rx"},
       {{"mods/n.jar", "Y2"}, {"options.txt", "P"}}, 0},
      {"y, z at 2.0, x with z's bytes, z disabled, x leaves: y's file", "P", {"+y", "+z2", "+x", "dz", "rx"},
       {{"options.txt", "Y1"}}, 0},
      {"y, x, z, x disabled, z leaves: y's file", "P", {"+y", "+x", "+z", "dx", "rz"}, {{"options.txt", "Y1"}}, 0},
      {"y, x, z at 2.0 with x's bytes, x updated without the file, z leaves: y's file", "P",
       {"+y", "+x", "+z2", "ux", "rz"}, {{"config/a.cfg", "X2"}, {"options.txt", "Y1"}}, 0},
      {"x, the player's edit, x disabled, y, x enabled, x leaves: y's file", "P", {"+x", "E", "dx", "+y", "ex", "rx"},
       {{"options.txt", "Y1"}, {"options.txt.before-dlc-x", "P"}}, 1},
      // A copy of the instance keeps no file times: whose each content is never read from them.
      {"x, the player's edit, z, a copy, x leaves, z leaves", "P", {"+x", "E", "+z", "cp", "rx", "rz"},
       {{"options.txt", "E"}, {"options.txt.before-dlc-x", "P"}}, 1},
      {"x, the player's edit, z, a copy, z leaves, x leaves", "P", {"+x", "E", "+z", "cp", "rz", "rx"},
       {{"options.txt", "E"}, {"options.txt.before-dlc-x", "P"}}, 1},
      // Two DLCs with the same bytes are two layers: whose the file is never comes from its bytes.
      {"z at 2.0 with x's bytes, y, x, x leaves, z disabled: y's file", "P", {"+z2", "+y", "+x", "rx", "dz"},
       {{"options.txt", "Y1"}}, 0},
      {"z at 2.0 with x's bytes, y, x, x leaves, z disabled, y leaves, z leaves", "P",
       {"+z2", "+y", "+x", "rx", "dz", "ry", "rz"}, {{"options.txt", "P"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlc t;
    std::vector<std::string> lines;
    auto log = [&](std::string_view line) { lines.emplace_back(line); };
    const std::map<std::string, std::string> url = {
        {"x", t.serve("x1.zip", package("x", "1.0", {{"config/a.cfg", "X1"}, {"options.txt", "X1"}}))},
        {"ux", t.serve("x2.zip", package("x", "2.0", {{"config/a.cfg", "X2"}}))},
        {"z", t.serve("z1.zip", package("z", "1.0", {{"options.txt", "Z1"}, {"mods/m.jar", "Z1 jar"}}))},
        {"z2", t.serve("z2.zip", package("z", "2.0", {{"options.txt", "X1"}}))},
        {"y", t.serve("y1.zip", package("y", "1.0", {{"options.txt", "Y1"}}))},
        {"uy", t.serve("y2.zip", package("y", "2.0", {{"mods/n.jar", "Y2"}}))},
    };
    write_file(t.at("options.txt"), c.players);
    for (const std::string& step : c.steps) {
      SCOPED_TRACE(step);
      if (step == "clock") {
        // Every copy the launcher keeps, x's of the player's file among them.
        for (const std::string& file : fakes::list_files(t.instance.dir / ".quenvar")) {
          const fs::path kept = t.instance.dir / ".quenvar" / file;
          fs::last_write_time(kept, fs::last_write_time(kept) + std::chrono::hours(1));
        }
        continue;
      }
      if (step == "E") {
        write_file(t.at("options.txt"), "E");
        continue;
      }
      if (step == "cp") {
        copy_without_times(t.instance.dir);
        continue;
      }
      auto r = t.run(step, url, log);
      ASSERT_TRUE(r) << r.error().message;
    }
    EXPECT_EQ(t.players_files(), c.files);
    EXPECT_EQ(lines.size(), c.lines);
    // The line names the DLC and the copy set aside.
    for (const auto& [file, content] : c.files) {
      const std::size_t mark = file.find(".before-dlc-");
      if (mark == std::string::npos) continue;
      const std::string line = fmt::format("[DLC] options.txt 已被修改，保留当前内容；DLC {} 覆盖前的原文件已移至 {}",
                                           file.substr(mark + 12), t.at(file).string());
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
  }
}

}  // namespace
}  // namespace vornic::packs
