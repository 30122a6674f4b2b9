// The instance's record of who wrote each file a DLC touches, as the changes meet what earlier
// releases left, places they may not write, places that fail for now, and kills.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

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
using fakes::write_file;

std::string sha(const std::string& text) { return core::sha_hex(core::DigestKind::Sha256, text); }

// x 1.0 writes "config/a.cfg" and "options.txt", z 1.0 "options.txt" and "mods/m.jar"; x 2.0
// only "config/a.cfg".
struct TwoDlcs : Dlc {
  std::map<std::string, std::string> url;
  std::vector<std::string> lines;
  platform::LogSink log = [this](std::string_view line) { lines.emplace_back(line); };

  TwoDlcs() {
    url["x"] = serve("x1.zip", package("x", "1.0", {{"config/a.cfg", "X1"}, {"options.txt", "X1"}}));
    url["ux"] = serve("x2.zip", package("x", "2.0", {{"config/a.cfg", "X2"}}));
    url["z"] = serve("z1.zip", package("z", "1.0", {{"options.txt", "Z1"}, {"mods/m.jar", "Z1 jar"}}));
    url["w"] = serve("w1.zip", package("w", "1.0", {{"options.txt", "W1"}, {"config/a.cfg", "W1"}}));
  }
  // The DLC `id` as an earlier release left it installed from the package served as `served`.
  void earlier_state(const std::string& id, const std::string& served, std::vector<std::pair<std::string, std::string>> files) {
    InstalledDlcState state{1, id, "Extra", "1.0", true, 1700000000, dlc_package_path(instance.dir, id).string(), {}};
    for (const auto& [path, content] : files) state.files.push_back({path, sha(content)});
    write_file(dlc_state_dir(instance.dir, id) / "state.json", core::json::dump_pretty(to_json(state)));
    fs::copy_file(dir / "served" / served, dlc_package_path(instance.dir, id));
  }
  // A backup an earlier release kept in the DLC's folder, made `minutes` after the first.
  void earlier_backup(const std::string& id, const std::string& path, const std::string& content, std::optional<int> minutes) {
    const fs::path file = dlc_state_dir(instance.dir, id) / "backup" / path;
    write_file(file, content);
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // Today's release marked a backup of another DLC's content with the epoch as its time.
    fs::last_write_time(file, minutes ? base + std::chrono::minutes(*minutes) : fs::file_time_type{});
  }
};

// x, then z, installed by an earlier release over the player's "options.txt" ("P") and
// "config/a.cfg" ("C"): x's folder holds both as backups, z's holds x's options (marked by
// today's release, not by the one before).
void earlier_x_then_z(TwoDlcs& t, bool marked) {
  t.earlier_state("x", "x1.zip", {{"config/a.cfg", "X1"}, {"options.txt", "X1"}});
  t.earlier_state("z", "z1.zip", {{"options.txt", "Z1"}, {"mods/m.jar", "Z1 jar"}});
  t.earlier_backup("x", "options.txt", "P", 0);
  t.earlier_backup("x", "config/a.cfg", "C", 0);
  t.earlier_backup("z", "options.txt", "X1", marked ? std::nullopt : std::optional<int>(5));
  write_file(t.at("options.txt"), "Z1");
  write_file(t.at("config/a.cfg"), "X1");
  write_file(t.at("mods/m.jar"), "Z1 jar");
}

// x, then w, installed by an earlier release over both of the player's files ("P", "C"): w's
// folder holds x's content of both.
void earlier_x_then_w(TwoDlcs& t, bool marked) {
  t.earlier_state("x", "x1.zip", {{"config/a.cfg", "X1"}, {"options.txt", "X1"}});
  t.earlier_state("w", "w1.zip", {{"options.txt", "W1"}, {"config/a.cfg", "W1"}});
  t.earlier_backup("x", "options.txt", "P", 0);
  t.earlier_backup("x", "config/a.cfg", "C", 0);
  for (const std::string path : {"options.txt", "config/a.cfg"}) {
    t.earlier_backup("w", path, "X1", marked ? std::nullopt : std::optional<int>(5));
    write_file(t.at(path), "W1");
  }
}

// Folders an earlier release wrote are read into the record once, before the first change: the
// DLCs leave as if today's release had installed them, and a backup whose owner cannot be told is
// set aside, never put in place.
TEST(DlcEarlierFolders, AreReadOnceAndTheDlcsLeaveAsTheyWouldToday) {
  struct Case {
    std::string name;
    std::function<void(TwoDlcs&)> earlier;
    std::vector<std::string> steps;
    std::vector<std::pair<std::string, std::string>> files;  // every file outside the launcher's folder at the end
  };
  const std::vector<Case> cases = {
      {"the release before today's: x updated, x leaves, z leaves", [](TwoDlcs& t) { earlier_x_then_z(t, false); },
       {"ux", "rx", "rz"}, {{"config/a.cfg", "C"}, {"options.txt", "P"}}},
      {"today's release, with its marks: x updated, x leaves, z leaves", [](TwoDlcs& t) { earlier_x_then_z(t, true); },
       {"ux", "rx", "rz"}, {{"config/a.cfg", "C"}, {"options.txt", "P"}}},
      {"the release before today's: z leaves, x leaves", [](TwoDlcs& t) { earlier_x_then_z(t, false); },
       {"rz", "rx"}, {{"config/a.cfg", "C"}, {"options.txt", "P"}}},
      {"both files under both, the release before today's: x updated, x leaves, w leaves",
       [](TwoDlcs& t) { earlier_x_then_w(t, false); }, {"ux", "rx", "rw"}, {{"config/a.cfg", "C"}, {"options.txt", "P"}}},
      {"both files under both, today's release: w leaves, x leaves", [](TwoDlcs& t) { earlier_x_then_w(t, true); },
       {"rw", "rx"}, {{"config/a.cfg", "C"}, {"options.txt", "P"}}},
      // A copy that kept no file times can make z's backup of x's content look older than x's
      // of the player's: which DLC wrote over which is read from the backups, not the times.
      {"copied without times, z's backup the older: z leaves, x leaves",
       [](TwoDlcs& t) {
         earlier_x_then_z(t, false);
         t.earlier_backup("z", "options.txt", "X1", -10);
       },
       {"rz", "rx"}, {{"config/a.cfg", "C"}, {"options.txt", "P"}}},
      {"x's own folder that a killed removal left without its state: x, x leaves",
       [](TwoDlcs& t) { write_file(dlc_state_dir(t.instance.dir, "x") / "backup/mods/old-extra.jar", "old jar"); },
       {"+x", "rx"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoDlcs t;
    c.earlier(t);
    for (const std::string& step : c.steps) {
      auto r = t.run(step, t.url, t.log);
      ASSERT_TRUE(r) << step << ": " << r.error().message;
    }
    EXPECT_EQ(t.players_files(), c.files);
    for (const std::string& line : t.lines) EXPECT_EQ(line.find("已被修改"), std::string::npos) << line;
  }
}

TEST(DlcEarlierFolders, ABackupWithoutItsStateGoesToAFolderTheLogNames) {
  TwoDlcs t;
  write_file(dlc_state_dir(t.instance.dir, "x") / "backup/mods/old-extra.jar", "old jar");
  ASSERT_TRUE(t.run("+x", t.url, t.log));
  ASSERT_TRUE(t.run("rx", t.url, t.log));
  EXPECT_FALSE(t.present("mods/old-extra.jar"));
  const fs::path kept = t.at(".quenvar/dlc-set-aside/x/mods/old-extra.jar");
  EXPECT_EQ(read_file(kept), "old jar");
  const std::string line = fmt::format("[DLC] 无法确定 {} 中的备份属于哪个 DLC（缺少 state.json），已移至 {}",
                                       (dlc_state_dir(t.instance.dir, "x") / "backup").string(),
                                       t.at(".quenvar/dlc-set-aside/x").string());
  EXPECT_NE(std::find(t.lines.begin(), t.lines.end(), line), t.lines.end()) << fmt::format("{}", fmt::join(t.lines, "\n"));
}

// A place the DLC may not write (a symbolic link on the way, as a player who shares their
// settings folder leaves) never locks the instance: the removal completes, writes nothing
// through the link, and keeps the player's original in a folder the log names.
TEST(DlcUnwritablePlace, ALinkOnTheWayIsGivenUpAndTheRemovalCompletes) {
  TwoDlcs t;
  write_file(t.at("config/a.cfg"), "ORIG");
  ASSERT_TRUE(t.run("+x", t.url, t.log));
  fakes::ScopedTempDir shared;
  fs::rename(t.at("config"), shared / "config");
  fs::create_directory_symlink(shared / "config", t.at("config"));

  auto removed = t.run("rx", t.url, t.log);
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(read_file(shared / "config/a.cfg"), "X1") << "nothing is written or deleted through the link";
  const fs::path kept = t.at(".quenvar/dlc-set-aside/x/config/a.cfg");
  EXPECT_EQ(read_file(kept), "ORIG");
  const std::string line =
      fmt::format("[DLC] config/a.cfg: 无法写入该位置（路径中有符号链接）；原内容已保留在 {}", kept.string());
  EXPECT_NE(std::find(t.lines.begin(), t.lines.end(), line), t.lines.end()) << fmt::format("{}", fmt::join(t.lines, "\n"));
  EXPECT_FALSE(fs::exists(dlc_state_dir(t.instance.dir, "x")));
  // The next change finds nothing left to do.
  auto again = t.run("+z", t.url, t.log);
  ASSERT_TRUE(again) << again.error().message;
}

// A place that fails for now (a read-only folder, a full disk) keeps the removal recorded: every
// DLC change answers that place's error until it can be written, then completes the removal.
TEST(DlcUnwritablePlace, APlaceThatFailsForNowIsRetriedByTheNextChange) {
  TwoDlcs t;
  write_file(t.at("options.txt"), "P");
  ASSERT_TRUE(t.run("+x", t.url, t.log));
  DlcChangeFaults read_only;
  read_only.put_back_error = [&](const fs::path& place) { return place == t.at("options.txt") ? EROFS : 0; };
  const std::string error = fmt::format("恢复实例文件失败 {}: Read-only file system", t.at("options.txt").string());
  auto removed = remove_dlc(t.instance, "x", t.log, read_only);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message, error);
  auto next = set_dlc_enabled(t.instance, "x", true, t.log, read_only);
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().message, error);
  auto recovered = recover_unfinished_dlc_changes(t.instance.dir, t.log, read_only);
  ASSERT_FALSE(recovered);
  EXPECT_EQ(recovered.error().message, error);

  ASSERT_TRUE(recover_unfinished_dlc_changes(t.instance.dir, t.log));
  EXPECT_EQ(t.players_files(), (std::vector<std::pair<std::string, std::string>>{{"options.txt", "P"}}));
  EXPECT_TRUE(fakes::list_files(t.instance.dir / ".quenvar").empty());
}

// Each line of a change's journal is on disk, with the journal's name in its folder, before the
// step it announces: a kill at any step leaves every line it wrote synced.
TEST(DlcJournalFile, EveryLineIsSyncedBeforeTheStepItAnnounces) {
  for (std::size_t killed : {1u, 3u, 6u}) {
    SCOPED_TRACE(killed);
    TwoDlcs t;
    write_file(t.at("options.txt"), "P");
    std::vector<fs::path> synced;
    DlcChangeFaults faults;
    faults.synced = [&](const fs::path& p) { synced.push_back(p); };
    faults.proceed = [killed](std::size_t step) { return step < killed; };
    ASSERT_FALSE(t.install("x", t.url.at("x"), std::nullopt, false, faults));
    const fs::path folder = dlc_state_dir(t.instance.dir, "x") / "unfinished";
    const fs::path journal = folder / "record";
    ASSERT_FALSE(synced.empty());
    EXPECT_EQ(synced.front(), folder) << "the journal's name first";
    const std::string text = read_file(journal);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(static_cast<std::size_t>(std::count(synced.begin(), synced.end(), journal)), lines);
  }
}

}  // namespace
}  // namespace vornic::packs
