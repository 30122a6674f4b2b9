#include "src/updates/executable_swap.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/scoped_temp_dir.h"

namespace quenvar::updates {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

// The real disk with failures injected by operation: the first `fail_renames_to_backup`
// renames of the target fail as a busy file would, renames of the source onto the target fail
// as a cross-device move, and a copy can die half-way, leaving its temporary file behind.
class FlakyFiles final : public UpdaterFiles {
 public:
  int fail_renames_to_backup = 0;
  bool cross_device = false;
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
    if (to.extension() == ".old" && fail_renames_to_backup > 0) {
      --fail_renames_to_backup;
      return tl::unexpected(std::string("Device or resource busy"));
    }
    if (from.extension() == ".old" && rollback_fails) return tl::unexpected(std::string("Permission denied"));
    if (cross_device && to.extension() != ".old" && from.extension() != ".old") {
      return tl::unexpected(std::string("Invalid cross-device link"));
    }
    return disk_.rename(from, to);
  }
  tl::expected<void, std::string> copy(const fs::path& from, const fs::path& to) override {
    calls.push_back("copy " + from.filename().string() + " " + to.filename().string());
    if (copy_dies_half_way) {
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
    bool cross_device = false;
    bool copy_dies = false;
    bool source_missing = false;
    bool stale_backup = false;
    bool target_missing_backup_present = false;
    int exit_code = 0;
    std::string_view target_after;
    std::vector<std::string> log;
  } cases[] = {
      {"plain swap", 0, false, false, false, false, false, 0, "new launcher",
       {"updater helper started", "update applied successfully, starting target"}},
      {"target busy for a while", 6, false, false, false, false, false, 0, "new launcher",
       {"updater helper started", "replace attempt 1 failed: 备份当前启动器失败: Device or resource busy",
        "update applied successfully, starting target"}},
      {"staging on another file system", 0, true, false, false, false, false, 0, "new launcher",
       {"updater helper started", "update applied successfully, starting target"}},
      {"stale backup from an earlier update", 0, false, false, false, true, false, 0, "new launcher",
       {"updater helper started", "update applied successfully, starting target"}},
      {"earlier rollback failed: backup is the launcher", 0, false, false, false, false, true, 0, "new launcher",
       {"updater helper started", "update applied successfully, starting target"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Swap s;
    FlakyFiles files;
    files.fail_renames_to_backup = c.busy_attempts;
    files.cross_device = c.cross_device;
    if (c.stale_backup) write_file(s.paths.backup, "stale");
    if (c.target_missing_backup_present) fs::rename(s.paths.target, s.paths.backup);
    EXPECT_EQ(s.run(files), c.exit_code);
    EXPECT_EQ(read_file(s.paths.target), c.target_after);
    EXPECT_FALSE(fs::exists(s.paths.source));
    EXPECT_FALSE(fs::exists(s.paths.backup));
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
       "安装新版本失败: Invalid cross-device link; 复制回退也失败: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Swap s;
    FlakyFiles files;
    if (c.source_missing) fs::remove(s.paths.source);
    files.cross_device = c.copy_dies;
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

TEST(UpdaterHelper, FailedRollbackNeverCostsTheLastGoodCopy) {
  Swap s;
  FlakyFiles files;
  files.cross_device = true;
  files.copy_dies_half_way = true;
  files.rollback_fails = true;
  EXPECT_EQ(s.run(files), 1);
  // The target stayed missing, so the backup was never deleted: the old launcher is still there.
  EXPECT_FALSE(fs::exists(s.paths.target));
  EXPECT_EQ(read_file(s.paths.backup), "old launcher");
  auto log = s.log_messages();
  EXPECT_EQ(std::count(log.begin(), log.end(), "rollback failed: Permission denied"), 120);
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
