#include "src/updates/executable_swap.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "src/updates/swap_leftovers.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace quenvar::updates {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

// The real disk with failures injected by operation: the first `busy_replacements` copies onto
// the target fail as a busy file would, a second name for the backup can be refused as on a file
// system without hard links, a copy onto the target can die half-way, leaving its temporary file
// behind, and putting the backup back can be refused.
class FlakyFiles final : public UpdaterFiles {
 public:
  int busy_replacements = 0;
  bool links_fail = false;
  bool copy_dies_half_way = false;
  bool rollback_fails = false;
  std::vector<std::string> calls;

  bool exists(const fs::path& p) override { return disk_.exists(p); }
  tl::expected<void, std::string> remove(const fs::path& p) override {
    calls.push_back("remove " + p.filename().string());
    return disk_.remove(p);
  }
  tl::expected<void, std::string> rename(const fs::path& from, const fs::path& to) override {
    calls.push_back("rename " + from.filename().string() + " " + to.filename().string());
    if (from.extension() == ".old" && rollback_fails) return tl::unexpected(std::string("Permission denied"));
    return disk_.rename(from, to);
  }
  tl::expected<void, std::string> link(const fs::path& from, const fs::path& to) override {
    calls.push_back("link " + from.filename().string() + " " + to.filename().string());
    if (links_fail) return tl::unexpected(std::string("Operation not permitted"));
    return disk_.link(from, to);
  }
  tl::expected<void, std::string> copy(const fs::path& from, const fs::path& to) override {
    calls.push_back("copy " + from.filename().string() + " " + to.filename().string());
    if (to.extension() != ".old" && busy_replacements > 0) {
      --busy_replacements;
      return tl::unexpected(std::string("Device or resource busy"));
    }
    if (to.extension() != ".old" && copy_dies_half_way) {
      write_file(to.parent_path() / (to.filename().string() + ".tmp-half"), "new la");
      return tl::unexpected(std::string("No space left on device"));
    }
    return disk_.copy(from, to);
  }

 private:
  DiskUpdaterFiles disk_;
};

struct Swap {
  ScopedTempDir dir;
  UpdaterPaths paths{dir / "staging" / "new.exe", dir / "app" / "quenvar", dir / "app" / "quenvar.old",
                     dir / "staging" / "update.log"};
  std::vector<fs::path> started;
  bool start_fails = false;
  int pauses = 0;

  Swap() {
    write_file(paths.source, "new launcher");
    write_file(paths.target, "old launcher");
  }
  int run(UpdaterFiles& files) {
    UpdaterServices services{
        files,
        [this](const fs::path& p) -> vornic::platform::Result<void> {
          if (start_fails) return vornic::platform::fail("Exec format error", 8);
          started.push_back(p);
          return {};
        },
        [this](std::chrono::milliseconds) { ++pauses; }};
    return swap_executable(paths, services);
  }
  std::vector<std::string> log_messages() const {
    std::vector<std::string> out;
    if (!fs::exists(paths.log)) return out;
    std::string text = read_file(paths.log);
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t end = text.find('\n', pos);
      std::string line = text.substr(pos, end - pos);
      out.push_back(line.substr(line.find("] ") + 2));
      pos = end + 1;
    }
    return out;
  }
};

TEST(UpdaterHelper, SwapsRetriesAndRollsBack) {
  struct Case {
    std::string_view name;
    int busy_attempts = 0;
    bool links_fail = false;
    bool stale_backup = false;
    bool target_missing_backup_present = false;
    std::vector<std::string> log;
  } cases[] = {
      {"plain swap", 0, false, false, false,
       {"updater helper started", "update applied successfully, starting target"}},
      {"target busy for a while", 6, false, false, false,
       {"updater helper started", "replace attempt 1 failed: 安装新版本失败: Device or resource busy",
        "update applied successfully, starting target"}},
      {"no hard links where the launcher lives: the backup is a copy", 0, true, false, false,
       {"updater helper started", "update applied successfully, starting target"}},
      {"stale backup from an earlier update", 0, false, true, false,
       {"updater helper started", "update applied successfully, starting target"}},
      {"earlier rollback failed: backup is the launcher", 0, false, false, true,
       {"updater helper started", "update applied successfully, starting target"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Swap s;
    FlakyFiles files;
    files.busy_replacements = c.busy_attempts;
    files.links_fail = c.links_fail;
    if (c.stale_backup) write_file(s.paths.backup, "stale");
    if (c.target_missing_backup_present) fs::rename(s.paths.target, s.paths.backup);
    EXPECT_EQ(s.run(files), 0);
    EXPECT_EQ(read_file(s.paths.target), "new launcher");
    EXPECT_FALSE(fs::exists(s.paths.source));
    EXPECT_FALSE(fs::exists(s.paths.backup));
    // Nothing else beside the launcher: no temporary name is left.
    EXPECT_EQ(list_files(s.paths.target.parent_path()), std::vector<std::string>{"quenvar"});
    EXPECT_EQ(s.started, std::vector<fs::path>{s.paths.target});
    EXPECT_EQ(s.pauses, c.busy_attempts);
    EXPECT_EQ(s.log_messages(), c.log);
  }
}

TEST(UpdaterHelper, FinalFailureRestoresAndRestartsTheOldLauncher) {
  struct Case {
    std::string_view name;
    bool source_missing;
    bool copy_dies;
    std::string last_error;
  } cases[] = {
      {"source missing from the start", true, false, "新版本文件不存在"},
      {"copy dies half-way every time", false, true,
       "安装新版本失败: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Swap s;
    FlakyFiles files;
    if (c.source_missing) fs::remove(s.paths.source);
    files.copy_dies_half_way = c.copy_dies;
    EXPECT_EQ(s.run(files), 1);
    EXPECT_EQ(read_file(s.paths.target), "old launcher");
    EXPECT_FALSE(fs::exists(s.paths.backup));
    EXPECT_EQ(s.pauses, 120);
    std::vector<std::string> expected{"updater helper started"};
    for (int n : {1, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}) {
      expected.push_back("replace attempt " + std::to_string(n) + " failed: " + c.last_error);
    }
    expected.push_back("update failed after retries: " + c.last_error);
    expected.push_back("previous launcher restarted");
    EXPECT_EQ(s.log_messages(), expected);
    EXPECT_EQ(s.started, std::vector<fs::path>{s.paths.target});
  }
}

// A killed swap of an earlier version left the old launcher only as the backup.
TEST(UpdaterHelper, FailedRollbackNeverCostsTheLastGoodCopy) {
  Swap s;
  fs::rename(s.paths.target, s.paths.backup);
  FlakyFiles files;
  files.copy_dies_half_way = true;
  files.rollback_fails = true;
  EXPECT_EQ(s.run(files), 1);
  // The target stayed missing, so the backup was never deleted: the old launcher is still there.
  EXPECT_FALSE(fs::exists(s.paths.target));
  EXPECT_EQ(read_file(s.paths.backup), "old launcher");
  auto log = s.log_messages();
  // Once as the updater starts, then after each attempt.
  EXPECT_EQ(std::count(log.begin(), log.end(), "rollback failed: Permission denied"), 121);
  EXPECT_TRUE(s.started.empty());
}

TEST(UpdaterHelper, RestartFailureKeepsTheBackup) {
  Swap s;
  s.start_fails = true;
  DiskUpdaterFiles files;
  EXPECT_EQ(s.run(files), 1);
  EXPECT_EQ(read_file(s.paths.target), "new launcher");
  EXPECT_EQ(read_file(s.paths.backup), "old launcher");
  EXPECT_EQ(s.log_messages().back(), "failed to restart target: Exec format error");
}

// The real disk, and the process killed (SIGKILL) just before its `kill_at`-th file change. A
// copy's temporary file written half-way counts as a change of its own: a kill while it is written
// leaves it so.
class KilledFiles final : public UpdaterFiles {
 public:
  KilledFiles(int kill_at, bool links_fail) : kill_at_(kill_at), links_fail_(links_fail) {}
  bool exists(const fs::path& p) override { return disk_.exists(p); }
  tl::expected<void, std::string> remove(const fs::path& p) override {
    change();
    return disk_.remove(p);
  }
  tl::expected<void, std::string> rename(const fs::path& from, const fs::path& to) override {
    change();
    return disk_.rename(from, to);
  }
  tl::expected<void, std::string> link(const fs::path& from, const fs::path& to) override {
    if (links_fail_) return tl::unexpected(std::string("Operation not permitted"));
    change();
    return disk_.link(from, to);
  }
  tl::expected<void, std::string> copy(const fs::path& from, const fs::path& to) override {
    change();
    auto temp = vornic::platform::unique_temp_path_beside(to);
    if (!temp) return tl::unexpected(temp.error().message);
    write_file(*temp, "half");
    change();
    fs::remove(*temp);
    return disk_.copy(from, to);
  }

 private:
  void change() {
    if (++changes_ == kill_at_) ::raise(SIGKILL);
  }
  int kill_at_;
  bool links_fail_;
  int changes_ = 0;
  DiskUpdaterFiles disk_;
};

// The swap killed at each of its file changes, in a process of its own: a whole launcher (the old
// or the new one) is at the path after each kill. The next start of the updater (with the same
// paths, as the launcher asks again) finishes the update and leaves nothing beside the launcher;
// the next start of the launcher takes the killed copy's temporary files.
TEST(UpdaterHelper, AKillAtAnyStepLeavesALauncherAndTheNextStartFinishes) {
  struct Case {
    std::string_view name;
    bool stale_backup;
    bool links_fail;
  } cases[] = {
      {"backup as a second name", false, false},
      {"stale backup from an earlier update", true, false},
      {"no hard links: the backup is a copy", false, true},
  };
  for (const auto& c : cases) {
    int kills = 0;
    for (int kill_at = 1;; ++kill_at) {
      SCOPED_TRACE(fmt::format("{}, killed at change {}", c.name, kill_at));
      Swap s;
      if (c.stale_backup) write_file(s.paths.backup, "stale");
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        KilledFiles files(kill_at, c.links_fail);
        UpdaterServices services{files, [](const fs::path&) -> vornic::platform::Result<void> { return {}; },
                                 [](std::chrono::milliseconds) {}};
        services.max_attempts = 1;
        ::_exit(swap_executable(s.paths, services));
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (!WIFSIGNALED(status)) {
        // Every change was made before this one: the swap ran to its end.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(read_file(s.paths.target), "new launcher");
        break;
      }
      ++kills;
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(s.paths.target)));
      const std::string at_path = read_file(s.paths.target);
      EXPECT_TRUE(at_path == "old launcher" || at_path == "new launcher") << at_path;
      const fs::path app = s.paths.target.parent_path();

      // The launcher started next (on a copy of its folder): only what the swap owns is left.
      const fs::path copy = s.dir / "launcher-start";
      fs::copy(app, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      remove_dead_swap_leftovers(copy / "quenvar", copy / "quenvar.old");
      EXPECT_EQ(read_file(copy / "quenvar"), at_path);
      for (const std::string& name : list_files(copy)) EXPECT_TRUE(name == "quenvar" || name == "quenvar.old") << name;

      // The updater started next with the same paths finishes the update.
      DiskUpdaterFiles disk;
      EXPECT_EQ(s.run(disk), 0);
      EXPECT_EQ(read_file(s.paths.target), "new launcher");
      EXPECT_EQ(list_files(app), std::vector<std::string>{"quenvar"});
      EXPECT_FALSE(fs::exists(s.paths.source));
      EXPECT_EQ(s.started, std::vector<fs::path>{s.paths.target});
    }
    EXPECT_GE(kills, 4) << c.name;
  }
}

TEST(UpdaterFiles, CopyAcrossFileSystemsNeverLeavesAPartialTarget) {
  if (!fs::is_directory("/dev/shm") || ::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm";
  ScopedTempDir target_dir;
  char tmpl[] = "/dev/shm/quenvar-update-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  fs::path shm(tmpl);
  fs::path source = shm / "new.exe";
  fs::path target = target_dir / "quenvar";
  write_file(source, "new launcher");
  write_file(target, "old launcher");
  DiskUpdaterFiles files;
  auto renamed = files.rename(source, target);
  if (renamed) {
    fs::remove_all(shm);
    GTEST_SKIP() << "/dev/shm is on the same file system here";
  }
  EXPECT_EQ(renamed.error(), "Invalid cross-device link");
  ASSERT_TRUE(files.copy(source, target));
  EXPECT_EQ(read_file(target), "new launcher");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // Only the target itself: the temporary name was renamed, not left behind.
  EXPECT_EQ(vornic::fakes::list_files(target_dir.path()), std::vector<std::string>{"quenvar"});
  // A source that cannot be read fails the copy and leaves the target as it was.
  auto failed = files.copy(shm / "gone.exe", target);
  EXPECT_FALSE(failed);
  EXPECT_EQ(read_file(target), "new launcher");
  EXPECT_EQ(vornic::fakes::list_files(target_dir.path()), std::vector<std::string>{"quenvar"});
  fs::remove_all(shm);
}

TEST(UpdaterHelper, WaitsForTheOldLauncherToEnd) {
  pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  EXPECT_FALSE(wait_for_process_end(child, std::chrono::milliseconds(50)));
  ::kill(child, SIGKILL);
  // Waits until the child has ended, however long a loaded machine takes, and leaves it unreaped:
  // the helper must see an ended process as ended without waiting out its limit.
  siginfo_t ended {};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(wait_for_process_end(child, std::chrono::seconds(30)));
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace
}  // namespace quenvar::updates
