/*
 * Tests ensure_natives_ready. It finds each native archive of a version under root/libraries or an
 * external root and unpacks it into root/natives. Work happens in a staging folder named with the
 * process id beside "natives", so a failure leaves "natives" empty and no staging folder behind.
 * The next launch clears staging folders left by dead processes only. Progress lines go to a
 * callback, which the fixture collects in lines_.
 */
#include "vornic-launch/launch/launch_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/dead_process.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using fakes::list_files;
using fakes::ScopedTempDir;
using fakes::write_file;
using fakes::write_zip;

// write_zip does not make the parent folders.
void zip_at(const fs::path& path, const std::vector<fakes::ZipEntry>& entries) {
  fs::create_directories(path.parent_path());
  write_zip(path, entries);
}

// A native record with only its path set; a nullopt path gives that entry nothing to unpack.
loaders::Native native(std::optional<std::string> path) { return {"n", {}, std::move(path), {}, {}}; }

class LaunchNativesTest : public ::testing::Test {
 protected:
  fs::path root() const { return tmp_ / "game"; }
  fs::path lib(const std::string& rel) const { return root() / "libraries" / rel; }
  // Each call replaces version_.natives, so cases in a loop share the fixture's root and lines_.
  LaunchResult<void> run(std::vector<loaders::Native> natives, std::vector<fs::path> external = {}) {
    version_.natives = std::move(natives);
    return ensure_natives_ready(version_, root(), external, [this](std::string_view l) { lines_.emplace_back(l); });
  }
  ScopedTempDir tmp_;
  loaders::Version version_;
  std::vector<std::string> lines_;
};

TEST_F(LaunchNativesTest, UnpacksKeepingFoldersAndSkippingMetaInfAndEscapes) {
  zip_at(lib("a/natives.jar"), {{"META-INF/MANIFEST.MF", "m"},
                                   {"libfoo.so", "foo"},
                                   {"linux/x64/", ""},
                                   {"linux/x64/libbar.so", "bar"},
                                   {"../escape.so", "x"},
                                   {"/abs.so", "x"}});
  // The same archive is listed twice and one entry has no path: the duplicate is unpacked once and
  // the empty entry is skipped.
  auto result = run({native("a/natives.jar"), native("a/natives.jar"), native(std::nullopt)});
  ASSERT_TRUE(result) << result.error().text();
  // Subfolders are kept. META-INF, folder entries, a name with ".." and an absolute name are not
  // written.
  EXPECT_EQ(list_files(root() / "natives"), (std::vector<std::string>{"libfoo.so", "linux/x64/libbar.so"}));
  EXPECT_FALSE(fs::exists(root() / "escape.so"));
  EXPECT_EQ(lines_, std::vector<std::string>{"[LAUNCH] extract native archive: " + lib("a/natives.jar").string() +
                                             " -> " + (root() / "natives").string()})
      << "an archive listed twice is unpacked once";
  // Three files remain: the archive and the two unpacked libraries. A leftover staging folder
  // would add more.
  EXPECT_EQ(list_files(root()).size(), 3u) << "no staging folder is left behind";
}

// No list or an empty list creates nothing. A "natives" folder that already holds any file counts
// as ready, so the missing archive is never looked up.
TEST_F(LaunchNativesTest, NothingToDoCases) {
  struct Case {
    const char* name;
    std::optional<std::vector<loaders::Native>> natives;
    bool stray_file;
    bool folder_made;
  } cases[] = {
      {"no natives list", std::nullopt, false, false},
      {"empty natives list", std::vector<loaders::Native>{}, false, false},
      {"one stray file counts as ready", std::vector<loaders::Native>{native("missing.jar")}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir tmp;
    if (c.stray_file) write_file(tmp / "natives" / "stray", "s");
    loaders::Version version;
    version.natives = c.natives;
    ASSERT_TRUE(ensure_natives_ready(version, tmp.path(), {}, [](std::string_view) {}));
    EXPECT_EQ(fs::exists(tmp / "natives"), c.folder_made);
  }
}

// Every failure must leave "natives" empty. After "good.jar", the missing archive must remove what
// was already unpacked. "../../outside.jar" resolves from root/libraries to tmp_/outside.jar,
// which exists, yet it is reported as missing.
TEST_F(LaunchNativesTest, FailuresLeaveNoFolderThatLooksReady) {
  zip_at(lib("meta-only.jar"), {{"META-INF/MANIFEST.MF", "m"}});
  write_file(lib("broken.jar"), "not a zip");
  zip_at(lib("good.jar"), {{"libgood.so", "g"}});
  struct Case {
    const char* name;
    std::vector<loaders::Native> natives;
    std::string error;
  } cases[] = {
      {"only META-INF", {native("meta-only.jar")}, "未能生成 natives 启动文件: " + (root() / "natives").string()},
      {"missing archive after a good one", {native("good.jar"), native("gone.jar")},
       "缺少 native 库文件，无法准备启动环境: " + lib("gone.jar").string()},
      {"not a ZIP", {native("broken.jar")}, "读取 native 库失败 " + lib("broken.jar").string() + ": "},
      {"path climbing out of libraries", {native("../../outside.jar")},
       "缺少 native 库文件，无法准备启动环境: ../../outside.jar"},
  };
  // Created so that the escaping path has a real file to reach.
  write_file(tmp_ / "outside.jar", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = run(c.natives);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text().starts_with(c.error)) << result.error().text();
    EXPECT_TRUE(list_files(root() / "natives").empty());
    // Only the three archives remain after each case, so no staging folder survives a failure.
    EXPECT_EQ(list_files(root()), (std::vector<std::string>{"libraries/broken.jar", "libraries/good.jar",
                                                            "libraries/meta-only.jar"}));
  }
}

// A launch killed while unpacking leaves its staging folder beside "natives" (and "natives" empty):
// the next launch takes a dead process's, never a running one's, nor another name, nor anything a
// link named like one leads to.
TEST_F(LaunchNativesTest, TheNextLaunchTakesTheStagingFolderOfAKilledUnpack) {
  // dead is the id of a process that is no longer running; alive is this test's own id.
  const std::string dead = fakes::dead_process_id();
  const std::string alive = std::to_string(::getpid());
  const fs::path outside = tmp_ / "outside";
  write_file(outside / "keep.so", "k");
  struct Leftover {
    std::string name;
    enum { Folder, File, Link } kind;
    bool removed;
  } leftovers[] = {
      {"natives.download-" + dead + "-1.tmp", Leftover::Folder, true},
      {"natives.download-" + dead + "-2.tmp", Leftover::File, true},
      {"natives.download-" + alive + "-3.tmp", Leftover::Folder, false},
      {"natives.download-" + dead + "-4.tmp", Leftover::Link, false},
      {"saves.download-" + dead + "-5.tmp", Leftover::Folder, false},
  };
  fs::create_directories(root() / "natives");
  for (const Leftover& l : leftovers) {
    const fs::path at = root() / l.name;
    if (l.kind == Leftover::Folder) write_file(at / "linux" / "libhalf.so", "half");
    if (l.kind == Leftover::File) write_file(at, "half");
    if (l.kind == Leftover::Link) fs::create_directory_symlink(outside, at);
  }
  zip_at(lib("n.jar"), {{"libn.so", "n"}});
  auto result = run({native("n.jar")});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(list_files(root() / "natives"), std::vector<std::string>{"libn.so"});
  // symlink_status checks the link itself, not what it points to. The dead process's folder and
  // file are removed. The running process's folder, the link and the other prefix stay.
  for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(fs::symlink_status(root() / l.name)), !l.removed) << l.name;
  // The link's target is left untouched, so cleanup does not follow links.
  EXPECT_EQ(list_files(outside), std::vector<std::string>{"keep.so"});
}

TEST_F(LaunchNativesTest, ArchiveFoundOnlyInAnotherLauncher) {
  const fs::path prism = tmp_ / "prism-libraries";
  zip_at(prism / "p/natives.jar", {{"libp.so", "p"}});
  // The archive is not under the game root at all, only under the external root.
  ASSERT_TRUE(run({native("p/natives.jar")}, {prism}));
  EXPECT_EQ(list_files(root() / "natives"), std::vector<std::string>{"libp.so"});
}

TEST_F(LaunchNativesTest, LinkedNativesFolderIsFilledThroughItsTarget) {
  // An alias root reaches the real natives folder through a link, which must stay a link.
  const fs::path real = tmp_ / "real-natives";
  fs::create_directories(real);
  fs::create_directories(root());
  fs::create_directory_symlink(real, root() / "natives");
  zip_at(lib("n.jar"), {{"libn.so", "n"}});
  ASSERT_TRUE(run({native("n.jar")}));
  // The link is kept and the files land in its target.
  EXPECT_TRUE(fs::is_symlink(root() / "natives"));
  EXPECT_EQ(list_files(real), std::vector<std::string>{"libn.so"});
}

// The texts of each way a native archive can fail, and the names each entry is written under, as
// written: stored names are decoded (GBK here), links are passed over.
TEST_F(LaunchNativesTest, ArchiveOutcomesKeepTheirTexts) {
  using fakes::ZipItem;
  using fakes::ZipMethod;
  // A valid deflated archive. Cutting it in half removes its end, so the reader does not recognize
  // it.
  const std::string good = fakes::build_zip({{.name = "a.so", .data = "native bytes", .method = ZipMethod::Deflate}});
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string error;  // "{jar}" and "{natives}" stand for the paths; empty: unpacked
    std::vector<std::string> files{};
  };
  const Case cases[] = {
      {"not a ZIP archive", "this is not an archive", "读取 native 库失败 {jar}: Unrecognized archive format"},
      {"truncated archive", good.substr(0, good.size() / 2), "读取 native 库失败 {jar}: Unrecognized archive format"},
      {"damaged local header", fakes::build_zip({{.name = "a.so", .data = "x", .damaged_local_header = true}}),
       "读取 native 压缩条目失败 {jar}: Damaged Zip archive"},
      {"wrong CRC-32",
       fakes::build_zip({{.name = "a.so", .data = "native bytes", .method = ZipMethod::Deflate, .crc = 1}}),
       "解压 native 文件失败 {natives}/a.so: ZIP bad CRC: 0xe728682c should be 0x1"},
      {"encrypted entry", fakes::build_zip({{.name = "e.so", .data = "x", .encrypted_flag = true}}),
       "解压 native 文件失败 {natives}/e.so: Truncated Zip encrypted body: only 1 bytes available"},
      {"names as stored and decoded",
       fakes::build_zip({{.name = "\xd6\xd0.so", .data = "gbk"},
                        // whatever the process locale: under "C" the reader used to drop it
                        {.name = "\xc3\xa9.so", .data = "flagged", .utf8_flag = true},
                        {.name = "dir\\win.dll", .data = "w"},
                        {.name = "link.so", .data = "a.so", .unix_mode = 0120777}}),
       "",
       {"dir/win.dll", "\xc3\xa9.so", "\xe4\xb8\xad.so"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty root. Otherwise a file left in "natives" by an earlier case
    // would count as ready and skip the unpack.
    fs::remove_all(root());
    fs::create_directories(lib("n.jar").parent_path());
    fakes::write_bytes(lib("n.jar"), c.bytes);
    auto r = run({native("n.jar")});
    std::string expected = c.error;
    // Swaps the first "{jar}" and "{natives}" in the expected text for the real paths.
    for (auto [key, value] : {std::pair{"{jar}", lib("n.jar").string()}, std::pair{"{natives}", (root() / "natives").string()}}) {
      if (auto at = expected.find(key); at != std::string::npos) expected.replace(at, std::string_view(key).size(), value);
    }
    // In the stored-names case, the backslash becomes a folder separator and the entry with mode
    // 0120777 (the Unix symbolic-link type) is not written. The expected names are listed in
    // sorted order.
    if (expected.empty()) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(list_files(root() / "natives"), c.files);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), expected);
    }
  }
}

}  // namespace
}  // namespace vornic::launch
