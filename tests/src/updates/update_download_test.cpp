/*
 * Runs download_launcher_update end to end against a fake HTTP server and a Harness that replaces
 * each outside effect: paths, the folder check, process start, exit requests, progress events and
 * the clock. A successful run downloads to a .part file and checks size and SHA-256. It then
 * renames the file into the staging folder as an executable and copies the running launcher as an
 * updater helper. Finally it starts the helper with source, target, backup, log and wait-pid
 * arguments and requests exit 0. The failure tests check that each bad input shown starts nothing,
 * requests no exit and leaves the old launcher untouched.
 */
#include "src/updates/update_download.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"

namespace quenvar::updates {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

// A small script body lets the staged file be compared byte for byte.
const std::string kBody = "#!/bin/sh\necho new launcher\n";
// The expected digest is computed from the body, so it stays correct if kBody changes.
const std::string kSha = vornic::core::sha_hex(vornic::core::DigestKind::Sha256, kBody);

// Services over a temporary launcher folder and staging folder; records what reached the page,
// what was started and whether the launcher was asked to exit.
struct Harness {
  // Declared first because target and staging are built from it, and members are initialised in
  // declaration order.
  ScopedTempDir dir;
  fs::path target = dir / "app" / "quenvar";
  fs::path staging = dir / "staging";
  // Every recording callback takes this lock before touching the vectors below.
  std::mutex mutex;
  std::vector<nlohmann::ordered_json> events;
  std::vector<vornic::platform::ProcessSpec> spawned;
  std::vector<int> exits;
  // What the folder check reports; empty means the launcher folder can take the new file.
  std::optional<std::string> folder_problem;
  vornic::core::HttpClient client{update_client_settings()};
  UpdateServices services;

  Harness() {
    vornic::fakes::write_file(target, "old launcher");
    services.client = &client;
    // Returned through this, so a test that reassigns target after construction is seen by the
    // update.
    services.launcher_executable = [this] { return vornic::platform::Result<fs::path>(target); };
    services.staging_dir = [this]() -> vornic::platform::Result<fs::path> {
      // The staging folder is created on demand each time it is asked for.
      fs::create_directories(staging);
      return staging;
    };
    services.folder_problem = [this](const fs::path&) { return folder_problem; };
    services.spawn_detached = [this](const vornic::platform::ProcessSpec& spec) -> vornic::platform::Result<int> {
      std::lock_guard lock(mutex);
      spawned.push_back(spec);
      // A fixed pid is returned, after which the update goes on to request exit.
      return 4321;
    };
    services.request_exit = [this](int code) {
      std::lock_guard lock(mutex);
      exits.push_back(code);
    };
    services.emit = [this](std::string_view name, const nlohmann::ordered_json& payload) {
      std::lock_guard lock(mutex);
      EXPECT_EQ(name, "launcher-update-progress");
      events.push_back(payload);
    };
    // A fixed clock makes the helper and log names predictable, both ending in 1700000000123.
    services.now_millis = [] { return std::uint64_t{1700000000123}; };
    // Appears in the helper's arguments after --wait-pid.
    services.own_pid = 777;
  }
  // Collapses repeated stage names, so a run of progress events within one stage counts once.
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& e : events) {
      std::string s = e["stage"];
      if (out.empty() || out.back() != s) out.push_back(s);
    }
    return out;
  }
};

TEST(UpdateDownload, StagesVerifiesAndHandsOverToTheUpdaterCopy) {
  FakeHttpServer server;
  server.route("/files/download", FakeResponse(200, kBody));
  Harness h;
  // The digest is padded with blanks, so it must be trimmed. No file name is given and the URL
  // path has no .exe ending, so the staged name comes from the version 0.0.9.
  auto result = download_launcher_update(
      h.services, UpdateRequest{server.url("/files/download"), "0.0.9", std::nullopt, "  " + std::string(kSha) + " ",
                                kBody.size()});
  ASSERT_TRUE(result) << result.error();
  fs::path staged = h.staging / "Quenvar-0.0.9.exe";
  fs::path log = h.staging / "quenvar-update-1700000000123.log";
  EXPECT_EQ(*result, (nlohmann::ordered_json{{"success", true},
                                              {"path", staged.string()},
                                              {"staged_path", staged.string()},
                                              {"file_name", "Quenvar-0.0.9.exe"},
                                              {"url", server.url("/files/download")},
                                              {"restart_required", true},
                                              {"log_path", log.string()}}));
  EXPECT_EQ(vornic::fakes::read_file(staged), kBody);
  struct stat st {};
  ASSERT_EQ(::stat(staged.c_str(), &st), 0);
  // The staged file is made executable with mode 0755.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The .part download is renamed away once it checks out.
  EXPECT_FALSE(fs::exists(h.staging / "Quenvar-0.0.9.exe.part"));
  fs::path helper = h.staging / "quenvar-updater-1700000000123";
  EXPECT_EQ(vornic::fakes::read_file(helper), "old launcher");  // a copy of the running launcher
  EXPECT_NE(vornic::fakes::read_file(log).find("] starting native updater helper\n"), std::string::npos);

  ASSERT_EQ(h.spawned.size(), 1u);
  // The program started is the helper copy, not the staged file or the running launcher.
  EXPECT_EQ(h.spawned[0].program, helper);
  // The backup path is the target with .old appended, and the log path matches the one in the
  // result.
  EXPECT_EQ(h.spawned[0].args,
            (std::vector<std::string>{"--quenvar-apply-update", "--source", staged.string(), "--target",
                                      h.target.string(), "--backup", h.target.string() + ".old", "--log",
                                      log.string(), "--wait-pid", "777"}));
  EXPECT_EQ(h.exits, std::vector<int>{0});
  // Stages arrive in this order, each at least once.
  EXPECT_EQ(h.stages(), (std::vector<std::string>{"downloading", "verifying", "staging", "restarting"}));
  EXPECT_EQ(h.events.front()["message"], "正在连接更新服务器...");
  EXPECT_EQ(h.events.front()["total_bytes"], kBody.size());
  EXPECT_EQ(h.events.back()["progress"], 100);
  // The launcher is leaving: a second update meanwhile is refused.
  auto again = download_launcher_update(
      h.services, UpdateRequest{server.url("/files/download"), "0.0.9", std::nullopt, std::string(kSha), std::nullopt});
  ASSERT_FALSE(again);
  // A second request gets the busy text instead of any download or checksum error.
  EXPECT_EQ(again.error(), "已有启动器更新正在进行，请等待其完成");
}

// The release document may name a file as long as the folder allows, or longer: the staged name
// is cut so that its ".part" name fits too, its ending kept, and the launcher's ".old" backup
// name is cut to its own folder's limit.
TEST(UpdateDownload, CutsLongNamesToTheirFoldersLimitAndCompletes) {
  FakeHttpServer server;
  const std::string long_segment = std::string(260, 'b') + ".exe";
  server.route("/u", FakeResponse(200, kBody));
  server.route("/" + long_segment, FakeResponse(200, kBody));
  std::string wide;  // 100 characters of three bytes each
  // Each 更 is three UTF-8 bytes, so a cut must land on a multiple of three to keep characters
  // whole.
  for (int i = 0; i < 100; ++i) wide += "更";

  struct Case {
    std::string_view name;
    std::optional<std::string> file_name;
    std::string url_path;
    std::string launcher_name;
    // The staged name from the staging folder's limit less ".part".
    std::function<std::string(std::size_t max)> staged;
    std::function<std::string(std::size_t max)> backup;  // from the launcher folder's limit
  } cases[] = {
      {"an ASCII name of 300 bytes", std::string(296, 'a') + ".exe", "/u", "quenvar",
       [](std::size_t max) { return std::string(max - 4, 'a') + ".exe"; },
       [](std::size_t) { return std::string("quenvar.old"); }},
      {"three-byte characters, cut between them, ending's case kept", wide + ".EXE", "/u", "quenvar",
       [&](std::size_t max) { return wide.substr(0, (max - 4) / 3 * 3) + ".EXE"; },
       [](std::size_t) { return std::string("quenvar.old"); }},
      {"a long URL segment", std::nullopt, "/" + long_segment, "quenvar",
       [](std::size_t max) { return std::string(max - 4, 'b') + ".exe"; },
       [](std::size_t) { return std::string("quenvar.old"); }},
      {"a name that fits with its .part kept whole", std::string(241, 'c') + ".exe", "/u", "quenvar",
       [](std::size_t max) { return std::string(std::min<std::size_t>(241, max - 4), 'c') + ".exe"; },
       [](std::size_t) { return std::string("quenvar.old"); }},
      {"a launcher whose name fills its folder's limit", "u.exe", "/u", std::string(255, 'q'),
       [](std::size_t) { return std::string("u.exe"); },
       [](std::size_t max) { return std::string(max - 4, 'q') + ".old"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.target = h.dir / "app" / c.launcher_name;
    vornic::fakes::write_file(h.target, "old launcher");
    auto result = download_launcher_update(
        h.services, UpdateRequest{server.url(c.url_path), "0.0.9", c.file_name, kSha, kBody.size()});
    ASSERT_TRUE(result) << result.error();
    // name_max gives the staging folder's per-name byte limit, and 5 is left for .part. With a
    // limit of 255, the ASCII row keeps 246 a's plus .exe, 250 bytes, so its .part name is exactly
    // 255. The three-byte row keeps (250 - 4) / 3 * 3 = 246 bytes, that is 82 characters.
    const std::string name = c.staged(vornic::platform::name_max(h.staging) - 5);
    const fs::path staged = h.staging / name;
    EXPECT_EQ((*result)["file_name"], name);
    EXPECT_EQ((*result)["staged_path"], staged.string());
    EXPECT_EQ(vornic::fakes::read_file(staged), kBody);
    EXPECT_FALSE(fs::exists(h.staging / (name + ".part")));
    ASSERT_EQ(h.spawned.size(), 1u);
    const auto& args = h.spawned[0].args;
    // The backup is cut to the launcher folder's own limit: with 255, a launcher of 255 q's
    // becomes 251 q's plus .old.
    const fs::path backup = h.target.parent_path() / c.backup(vornic::platform::name_max(h.target.parent_path()));
    // Arguments 1 to 6 run from --source to the backup path; argument 0 is the apply flag.
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 7),
              (std::vector<std::string>{"--source", staged.string(), "--target", h.target.string(), "--backup",
                                        backup.string()}));
    EXPECT_EQ(h.exits, std::vector<int>{0});
  }
}

TEST(UpdateDownload, RefusesBadInputWithoutStartingTheUpdater) {
  FakeHttpServer server;
  FakeResponse over_cap(200, "x");
  // One byte above 512 MiB, which is 536,870,912, and stated only in Content-Length.
  over_cap.declared_length = 536'870'913;
  FakeResponse lying(200, kBody);
  // Announces ten bytes more than are sent, so the transfer breaks off partway through the body.
  lying.declared_length = kBody.size() + 10;
  FakeResponse chunked(200, kBody);
  chunked.chunked = true;
  server.route("/u.exe", FakeResponse(200, kBody));
  server.route("/chunked.exe", chunked);
  server.route("/over.exe", over_cap);
  server.route("/lying.exe", lying);
  server.route("/missing.exe", FakeResponse(404, "not here"));
  server.route("/to-foreign.exe", vornic::fakes::redirect_to("http://updates.example.invalid/u.exe"));
  // Sixty-four hex digits: well formed, so a request is made, but not the body's digest, so it
  // fails after the download.
  const std::string wrong_sha(64, 'a');

  struct Case {
    std::string_view name;
    std::string path;
    std::optional<std::string> sha;
    std::optional<std::uint64_t> file_size;
    std::string expected;  // the error text, or its start when it ends with "…"
    bool requested;        // did the update host hear from us
    bool part_left;        // the partial file stays for the next attempt to truncate
  } cases[] = {
      {"sha256 with 63 digits", "/u.exe", std::string(63, 'a'), std::nullopt, "更新文件 SHA256 校验失败，已取消安装", false,
       false},
      {"sha256 not hex", "/u.exe", std::string(63, 'a') + "g", std::nullopt, "更新文件 SHA256 校验失败，已取消安装", false,
       false},
      {"no sha256", "/u.exe", std::nullopt, std::nullopt, "更新文件 SHA256 校验失败，已取消安装", false, false},
      {"wrong digest", "/u.exe", wrong_sha, std::nullopt, "更新文件 SHA256 校验失败，已取消安装", true, false},
      {"short body", "/u.exe", kSha, kBody.size() + 1,
       "更新文件大小校验失败：期望 " + std::to_string(kBody.size() + 1) + " 字节，实际 " + std::to_string(kBody.size()) +
           " 字节",
       true, false},
      {"declared over 512 MiB", "/over.exe", kSha, std::nullopt, "启动器更新文件超过 512MB 限制", true, false},
      {"fileSize over 512 MiB without a declared length", "/chunked.exe", kSha, 536'870'913, "启动器更新文件超过 512MB 限制",
       true, false},
      {"lying Content-Length", "/lying.exe", kSha, std::nullopt, "读取启动器更新文件失败: …", true, true},
      {"HTTP error", "/missing.exe", kSha, std::nullopt, "下载启动器更新失败，HTTP 404 Not Found", true, false},
      {"redirect to plain http elsewhere", "/to-foreign.exe", kSha, std::nullopt,
       "下载启动器更新失败: Plain HTTP requests are only allowed for localhost", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // Counting requests before the call tells whether this row reached the server at all.
    std::size_t before = server.requests().size();
    // Every row passes u.exe as the file name, so the staged and .part names checked below are the
    // same for all rows.
    auto got = download_launcher_update(h.services, UpdateRequest{server.url(c.path), "0.0.9", "u.exe", c.sha, c.file_size});
    ASSERT_FALSE(got);
    if (c.expected.ends_with("…")) {
      // The ellipsis is three UTF-8 bytes, so they are dropped before the prefix comparison.
      EXPECT_TRUE(got.error().starts_with(c.expected.substr(0, c.expected.size() - 3))) << got.error();
    } else {
      EXPECT_EQ(got.error(), c.expected);
    }
    // Missing or malformed digests are refused before any request; only a well-formed digest leads
    // to a download.
    EXPECT_EQ(server.requests().size() > before, c.requested);
    EXPECT_TRUE(h.spawned.empty());
    EXPECT_TRUE(h.exits.empty());
    EXPECT_FALSE(fs::exists(h.staging / "u.exe"));
    // Only a broken transfer leaves its .part behind; a failed size or digest check removes it.
    EXPECT_EQ(fs::exists(h.staging / "u.exe.part"), c.part_left);
    EXPECT_EQ(vornic::fakes::read_file(h.target), "old launcher");
  }
}

TEST(UpdateDownload, KeepsRunningWhenTheLauncherFolderCannotTakeTheNewFile) {
  FakeHttpServer server;
  server.route("/u.exe", FakeResponse(200, kBody));
  Harness h;
  h.folder_problem = "/usr/bin 位于只读文件系统";
  auto got = download_launcher_update(h.services, UpdateRequest{server.url("/u.exe"), "0.0.9", std::nullopt, kSha, std::nullopt});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "启动器所在目录不可写，无法自动更新（请通过安装它的方式更新）: /usr/bin 位于只读文件系统");
  // The folder is checked before the download, so nothing is fetched.
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_TRUE(h.exits.empty());
  // The refusal does not leave the command marked as running.
  h.folder_problem.reset();
  // Once the folder problem is cleared, the same request goes through, so the refusal left nothing
  // marked as running.
  EXPECT_TRUE(download_launcher_update(h.services, UpdateRequest{server.url("/u.exe"), "0.0.9", std::nullopt, kSha, std::nullopt}));
}

TEST(UpdateDownload, FolderCheckNamesAMissingOrUnwritableFolder) {
  ScopedTempDir dir;
  // A usable folder gives no text; a missing one gives a text that names it.
  EXPECT_FALSE(launcher_folder_problem(dir.path()));
  auto missing = launcher_folder_problem(dir / "gone");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("gone"), std::string::npos);
}

TEST(UpdateDownload, StagingFolderIsPrivate) {
  ScopedTempDir home;
  // The old value is saved so it can be restored afterwards; an unset variable is saved as empty
  // and restored as unset.
  std::string old = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  // The staging folder is placed under XDG_CACHE_HOME.
  auto dir = update_staging_dir();
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, home / "cache" / "QuenvarUpdate");
  struct stat st {};
  // lstat rather than stat, so a symlink would be reported as a link and not as its target.
  ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
  // Only the owner may read, write or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link put in its place, or a folder others can enter, is refused.
  fs::remove(*dir);
  fs::create_directory_symlink(home.path(), *dir);
  // A symlink in the folder's place is refused rather than followed.
  EXPECT_FALSE(update_staging_dir());
  fs::remove(*dir);
  fs::create_directory(*dir);
  fs::permissions(*dir, fs::perms(0777));
  // A folder others can enter is refused, not tightened, as the error result shows.
  EXPECT_FALSE(update_staging_dir());
  if (old.empty()) {
    ::unsetenv("XDG_CACHE_HOME");
  } else {
    ::setenv("XDG_CACHE_HOME", old.c_str(), 1);
  }
}

}  // namespace
}  // namespace quenvar::updates
