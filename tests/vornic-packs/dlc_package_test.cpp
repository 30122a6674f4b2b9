/*
 * Tests for installing, updating, enabling, disabling and removing DLCs in a fake instance built
 * by the `Dlc` fixture. A package is a zip holding metadata.json and a .minecraft/ content folder.
 * An install checks the metadata, the targets and every path before writing anything, then copies
 * the content, records each file's SHA-256 in the state, and keeps the package in the DLC's
 * folder. Disable, update and remove put back what a DLC wrote over, following a layer record
 * shared across all DLCs. Many cases stack several DLCs over one file and check that the player's
 * original comes back in any order. Steps such as "+x", "dx", "ex", "ux" and "rx" go through
 * `t.run`.
 */
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/internal/dlc_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>

#include "dlc_test_support.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/sha.h"
#include "vornic-packs/pack_clients.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using fakes::read_file;
using fakes::ScopedTempDir;
using fakes::write_file;
using fakes::ZipEntry;

using fakes::Dlc;
using fakes::metadata;
using fakes::package;

// The zip name "config\extra.toml" is placed at "config/extra.toml". The state lists files in
// package order, so the config file is files[1] although it sorts before "mods". The package is
// kept at dlc_package_path and no ".download" file is left. The last progress event is 60, tagged
// with the DLC id.
TEST(DlcInstall, CopiesTheContentFolderRecordsTheStateAndKeepsThePackage) {
  Dlc t;
  std::string url = t.serve("extra.zip", package("extra", "1.0", {{"mods/extra.jar", "jar"}, {"config\\extra.toml", "x=1"}}));
  auto r = t.install("extra", url);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->extracted_files, 2u);
  EXPECT_EQ(r->version, "1.0");
  EXPECT_EQ(r->source_url, url);
  EXPECT_EQ(t.content("mods/extra.jar"), "jar");
  EXPECT_EQ(t.content("config/extra.toml"), "x=1");
  auto state = read_dlc_state(t.instance.dir, "extra");
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_TRUE(state->enabled);
  EXPECT_EQ(state->installed_at, 1700000000u);
  ASSERT_EQ(state->files.size(), 2u);
  EXPECT_EQ(state->files[1].path, "config/extra.toml");
  EXPECT_EQ(state->files[1].sha256, core::sha_hex(core::DigestKind::Sha256, "x=1"));
  EXPECT_TRUE(fs::is_regular_file(dlc_package_path(t.instance.dir, "extra")));
  EXPECT_FALSE(fs::exists(dlc_state_dir(t.instance.dir, "extra") / "package.zip.download"));
  auto events = t.events.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().progress, 60);
  EXPECT_EQ(events.back().version_id, "extra");
}

// Each case first installs v1 and then tries a refused v2 as an update. The kept package, the
// state's version "1.0" and the content "one" must all be untouched, and no temporary download may
// remain. The ids are compared exactly, so metadata "Extra" does not match the requested "extra".
// A ".." component or a path under the launcher's .quenvar folder is refused as unsafe.
TEST(DlcInstall, RefusedPackagesLeaveTheInstalledDlcAndItsPackageAsTheyWere) {
  struct Case {
    std::string name;
    std::vector<ZipEntry> entries;
    std::optional<std::string> sha;
    std::string error;
  };
  // Valid metadata for the cases that fail on content, not on metadata.
  const std::string good = "{\"format_version\":1,\"id\":\"extra\",\"name\":\"Extra\",\"version\":\"2.0\"}";
  std::vector<Case> cases = {
      {"no metadata", {{".minecraft/a.txt", "a"}}, {}, "DLC 包缺少 metadata.json"},
      {"blank name",
       {{"metadata.json", R"({"format_version":1,"id":"extra","name":"  ","version":"2.0"})"}, {".minecraft/a", "a"}},
       {},
       "metadata.json 缺少必填字段 id/name/version"},
      {"other id", {{"metadata.json", metadata("Extra", "2.0")}, {".minecraft/a", "a"}}, {}, "DLC ID 不匹配：期望 extra，实际 Extra"},
      {"other game",
       {{"metadata.json", metadata("extra", "2.0", R"({"minecraft":["1.19.2"]})")}, {".minecraft/a", "a"}},
       {},
       "该 DLC 与当前实例不兼容"},
      {"other pack",
       {{"metadata.json", metadata("extra", "2.0", R"({"modpack_ids":["pack-2"]})")}, {".minecraft/a", "a"}},
       {},
       "该 DLC 与当前实例不兼容"},
      {"no content folder", {{"metadata.json", good}, {"mods/a.jar", "a"}}, {}, "DLC 包缺少 .minecraft/ 目录"},
      {"parent component", {{"metadata.json", good}, {".minecraft/../escape.txt", "a"}}, {}, "Archive path is not safe: .minecraft/../escape.txt"},
      {"launcher state", {{"metadata.json", good}, {".minecraft/.quenvar/dlc/x/state.json", "{}"}}, {},
       "Archive path is not safe: .minecraft/.quenvar/dlc/x/state.json"},
      {"wrong digest", {{"metadata.json", good}, {".minecraft/a", "a"}}, std::string(64, '0'), "SHA256 校验失败"},
      {"a file below another of its files",
       {{"metadata.json", good}, {".minecraft/mods/a", "a"}, {".minecraft/mods/a/b", "b"}},
       {},
       "创建 DLC 目标目录失败: \"mods/a\" 挡在 \"mods/a/b\" 的路径上: 它是 DLC 的文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlc t;
    ASSERT_TRUE(t.install("extra", t.serve("v1.zip", package("extra", "1.0", {{"a", "one"}}))));
    std::string old_package = read_file(dlc_package_path(t.instance.dir, "extra"));
    // The fourth argument marks this install as an update of the installed DLC.
    auto r = t.install("extra", t.serve("v2.zip", c.entries), c.sha, true);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
    EXPECT_EQ(read_file(dlc_package_path(t.instance.dir, "extra")), old_package);
    EXPECT_EQ(read_dlc_state(t.instance.dir, "extra")->version, "1.0");
    EXPECT_EQ(t.content("a"), "one");
    EXPECT_FALSE(t.present("../escape.txt"));
    EXPECT_FALSE(fs::exists(dlc_state_dir(t.instance.dir, "extra") / "package.zip.download"));
  }
}

// Targets are compared trimmed and ignoring case against an instance of "pack-1" on "1.20.1", so
// "PACK-1" and " 1.20.1 " fit. A "null" targets value fits, and so do empty lists; a loaders list
// does not stop this instance. Neither "1.19.2" nor "1.18" is this instance's game version, so
// that case does not fit.
TEST(DlcInstall, TargetsCompareTrimmedIgnoringCase) {
  struct Case {
    std::string targets;
    bool fits;
  };
  std::vector<Case> cases = {
      {R"({"modpack_ids":["PACK-1"],"minecraft":[" 1.20.1 "]})", true},
      {R"({"minecraft":["1.19.2","1.18"]})", false},
      {"null", true},
      {R"({"minecraft":[],"loaders":["forge"],"modpack_ids":[]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targets);
    DlcInstance instance{"/nowhere", "Inst", "pack-1", "1.20.1"};
    auto m = core::json::decode_text<DlcMetadata>(metadata("extra", "1.0", c.targets));
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(check_dlc_metadata(*m, "extra", " extra ", instance).has_value(), c.fits);
  }
}

TEST(DlcInstall, TruncatedDownloadKeepsTheInstalledPackage) {
  Dlc t;
  ASSERT_TRUE(t.install("extra", t.serve("v1.zip", package("extra", "1.0", {{"a", "one"}}))));
  std::string old_package = read_file(dlc_package_path(t.instance.dir, "extra"));
  // The response promises 4000 bytes but sends 100. The failed update must leave the cached
  // package byte for byte as it was.
  FakeResponse cut(200, std::string(4000, 'z'));
  cut.truncate_after = 100;
  t.server.route("/cut.zip", cut);
  ASSERT_FALSE(t.install("extra", t.server.url("/cut.zip"), std::nullopt, true));
  EXPECT_EQ(read_file(dlc_package_path(t.instance.dir, "extra")), old_package);
}

TEST(DlcListing, NamesDecodeAndTheBareContentFolderIsAnEmptyPackage) {
  ScopedTempDir dir;
  std::string gbk_name = ".minecraft/\xC4\xA3\xD7\xE9.txt";  // "模组" in GBK
  // metadata.json is not listed. The ".minecraft/" prefix is dropped and backslashes become '/'.
  // The position is the entry's index in the zip, so b.jar, the third entry, has position 2.
  fakes::write_zip(dir / "a.zip", {{"metadata.json", "{}"}, {gbk_name, "g"}, {".minecraft\\mods\\b.jar", "b"}});
  auto listed = list_dlc_package_files(dir / "a.zip");
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].path, "模组.txt");
  EXPECT_EQ((*listed)[1].path, "mods/b.jar");
  EXPECT_EQ((*listed)[1].position, 2u);

  // A package holding only the bare ".minecraft/" folder entry lists as empty instead of being
  // refused for a missing content folder.
  fakes::write_zip(dir / "empty.zip", {{"metadata.json", "{}"}, {".minecraft/", ""}});
  auto empty = list_dlc_package_files(dir / "empty.zip");
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_TRUE(empty->empty());
}

// A folder entry makes nothing, whatever its name, and a path named twice is what its last entry
// holds: the package installs, and what it placed shows again when a DLC above it over each of
// its files leaves; the player's file comes back when it leaves itself.
TEST(DlcListing, FolderEntriesArePassedOverAndANameGivenTwiceIsItsLast) {
  struct Case {
    std::string name;
    std::vector<ZipEntry> more;  // besides ".minecraft/config/x.cfg"
    std::vector<std::pair<std::string, std::string>> placed;  // besides "config/x.cfg"
  };
  const std::vector<Case> cases = {
      {"a folder with a colon", {{".minecraft/config/server:25565/", ""}}, {}},
      {"a folder that climbs out", {{".minecraft/x/../../up/", ""}}, {}},
      {"a folder where a file is", {{".minecraft/mods/a.jar", "a"}, {".minecraft/mods/a.jar/", ""}},
       {{"mods/a.jar", "a"}}},
      {"a folder before a file of its name", {{".minecraft/mods/k/", ""}, {".minecraft/mods/k", "k"}},
       {{"mods/k", "k"}}},
      {"a folder whose name is too long", {{".minecraft/config/" + std::string(256, 'l') + "/", ""}}, {}},
      {"a name given twice", {{".minecraft/mods/a.jar", "first"}, {".minecraft/mods/a.jar", "second"}},
       {{"mods/a.jar", "second"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlc t;
    write_file(t.at("config/x.cfg"), "player");
    // The extra entries come after a's own config entry in the zip, so a duplicate or folder entry
    // is read after it.
    std::vector<ZipEntry> a = package("a", "1.0", {{"config/x.cfg", "a"}});
    a.insert(a.end(), c.more.begin(), c.more.end());
    auto installed = t.install("a", t.serve("a.zip", a));
    if (!installed) {
      ADD_FAILURE() << installed.error().message;
      continue;
    }
    auto placed = c.placed;
    placed.emplace_back("config/x.cfg", "a");
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(t.players_files(), placed);
    // b goes over every file a placed.
    std::vector<std::pair<std::string, std::string>> over;
    for (const auto& [path, bytes] : placed) over.emplace_back(path, "b");
    ASSERT_TRUE(t.install("b", t.serve("b.zip", package("b", "1.0", over))));
    auto left = remove_dlc(t.instance, "b");
    EXPECT_TRUE(left) << left.error().message;
    EXPECT_EQ(t.players_files(), placed);
    // Disabling and enabling a rebuilds its files from its package, and they must match the first
    // install.
    for (const char* step : {"da", "ea"}) {
      auto r = t.run(step, {});
      EXPECT_TRUE(r) << step << ": " << r.error().message;
    }
    EXPECT_EQ(t.players_files(), placed);
    ASSERT_TRUE(remove_dlc(t.instance, "a"));
    EXPECT_EQ(t.players_files(), (std::vector<std::pair<std::string, std::string>>{{"config/x.cfg", "player"}}));
  }
}

// A lower DLC's package that cannot be read says nothing of what it holds: a change that would
// show its content again is refused, naming the package and why, and every file stays as it was
// (never erased for want of the package). Once the lower DLC leaves, the one above leaves too.
TEST(DlcLowerPackage, AnUnreadablePackageRefusesTheChangeAndErasesNothing) {
  // Three ways to spoil a's cached package: deleted (opening fails), not a zip (reading fails), or
  // a zip whose entry climbs out (the path check fails). b's removal, disable, and update to 2.0
  // without config/x.cfg would each show a's content at config/x.cfg again, so each one needs a's
  // package and is refused. The message names the package path and the cause, and the tree stays
  // the same.
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> spoil;  // the lower DLC's cached package
    std::string why;
  };
  const std::vector<Case> cases = {
      {"gone", [](const fs::path& p) { fs::remove(p); }, "打开 DLC 压缩包失败: "},
      {"not an archive", [](const fs::path& p) { write_file(p, "not a zip"); }, "读取 DLC 压缩包失败: "},
      {"a file it cannot read", [](const fs::path& p) {
         fakes::write_zip(p, {{"metadata.json", metadata("a", "1.0")}, {".minecraft/x/../../../up", "u"}});
       }, "Archive path is not safe: .minecraft/x/../../../up"},
  };
  for (const Case& c : cases) {
    for (const std::string leaving : {"rb", "db", "ub"}) {
      SCOPED_TRACE(c.name + ", " + leaving);
      Dlc t;
      write_file(t.at("config/x.cfg"), "player");
      const std::map<std::string, std::string> url = {
          {"a", t.serve("a.zip", package("a", "1.0", {{"config/x.cfg", "a"}}))},
          {"b", t.serve("b.zip", package("b", "1.0", {{"config/x.cfg", "b"}}))},
          {"ub", t.serve("b2.zip", package("b", "2.0", {{"other.cfg", "b2"}}))}};
      ASSERT_TRUE(t.run("+a", url));
      ASSERT_TRUE(t.run("+b", url));
      c.spoil(dlc_package_path(t.instance.dir, "a"));
      const auto before = t.tree();
      auto refused = t.run(leaving, url);
      if (refused) {
        ADD_FAILURE() << "the change went on without the package";
        continue;
      }
      EXPECT_NE(refused.error().message.find(fmt::format("无法读取 DLC a 的缓存包 {}: {}",
                                                         dlc_package_path(t.instance.dir, "a").string(), c.why)),
                std::string::npos)
          << refused.error().message;
      EXPECT_EQ(t.tree(), before);
      // Removing a while b lies above it needs nothing from a's package. After that, b's removal
      // has only the player's file to put back.
      ASSERT_TRUE(t.run("ra", url));
      ASSERT_TRUE(t.run("rb", url));
      EXPECT_EQ(t.players_files(), (std::vector<std::pair<std::string, std::string>>{{"config/x.cfg", "player"}}));
    }
  }
}

TEST(DlcInstall, PackageFaultsNameWhatIsWrongBeforeAnythingIsWritten) {
  struct Case {
    std::string name;
    std::string zip;
    std::string error;  // "<inst>" stands for the instance's folder
    std::string link{};  // a place of the instance that is a symbolic link to a folder elsewhere
    char special = 0;    // "options.txt" is the player's special file of this kind (fakes::make_special_file)
  };
  const std::string meta = metadata("extra", "1.0");
  // Builds a stored zip entry whose data is the link target and whose mode marks it as a link, the
  // kind the first four cases must name and refuse.
  auto link = [](std::string name, std::string target) {
    return fakes::ZipItem{std::move(name), std::move(target), fakes::ZipMethod::Stored, false, {}, {},
                          0120777};
  };
  const std::vector<Case> cases = {
      {"link over a folder another entry made",
       fakes::build_zip({{"metadata.json", meta}, {".minecraft/mods/a.jar", "a"}, link(".minecraft/mods", "/elsewhere")}),
       "DLC 包含不支持的链接条目: .minecraft/mods"},
      {"link to an absolute folder where the instance has none",
       fakes::build_zip({{"metadata.json", meta}, {".minecraft/a.txt", "a"}, link(".minecraft/mods", "/etc")}),
       "DLC 包含不支持的链接条目: .minecraft/mods"},
      {"link to a file, before the other entries",
       fakes::build_zip({{"metadata.json", meta}, link(".minecraft/options.txt", "../../x"), {".minecraft/a.txt", "a"}}),
       "DLC 包含不支持的链接条目: .minecraft/options.txt"},
      {"link outside the content folder",
       fakes::build_zip({{"metadata.json", meta}, link("readme", "/etc/passwd"), {".minecraft/a.txt", "a"}}),
       "DLC 包含不支持的链接条目: readme"},
      {"metadata past its cap",
       fakes::build_zip({{"metadata.json", std::string(kMaxDlcMetadataBytes + 1, ' ')}, {".minecraft/a", "a"}}),
       "读取 metadata.json 失败: metadata.json is larger than 16777216 bytes"},
      // Nothing can place both: the second write would fail after the first was made.
      {"a file below another of its files",
       fakes::build_zip({{"metadata.json", meta}, {".minecraft/mods/a", "a"}, {".minecraft/mods/a/b", "b"}}),
       "创建 DLC 目标目录失败: \"mods/a\" 挡在 \"mods/a/b\" 的路径上: 它是 DLC 的文件"},
      {"a file below another, named as it reads",
       fakes::build_zip({{"metadata.json", meta}, {".minecraft/x/../mods/a", "a"}, {".minecraft/mods/a/b", "b"}}),
       "创建 DLC 目标目录失败: \"mods/a\" 挡在 \"mods/a/b\" 的路径上: 它是 DLC 的文件"},
      // The instance's links are found before the entry ahead of them is written.
      {"a link on the way to a later file",
       fakes::build_zip({{"metadata.json", meta}, {".minecraft/a.txt", "a"}, {".minecraft/config/x", "x"}}),
       "创建 DLC 目标目录失败: refusing to write through a symbolic link: <inst>/config", "config"},
      {"a link at a later file's place",
       fakes::build_zip({{"metadata.json", meta}, {".minecraft/a.txt", "a"}, {".minecraft/options.txt", "o"}}),
       "创建 DLC 目标文件失败 <inst>/options.txt: refusing to write through a symbolic link", "options.txt"},
      // Nothing of it could be kept to put back: it stays, as a folder there does.
      {"a pipe at a later file's place",
       fakes::build_zip({{"metadata.json", meta}, {".minecraft/a.txt", "a"}, {".minecraft/options.txt", "o"}}),
       "创建 DLC 目标文件失败: \"options.txt\" 处是特殊文件（管道、套接字或设备），DLC 的文件不会替换它", "", 'p'},
      {"a socket at a later file's place",
       fakes::build_zip({{"metadata.json", meta}, {".minecraft/a.txt", "a"}, {".minecraft/options.txt", "o"}}),
       "创建 DLC 目标文件失败: \"options.txt\" 处是特殊文件（管道、套接字或设备），DLC 的文件不会替换它", "", 's'},
      {"a device at a later file's place",
       fakes::build_zip({{"metadata.json", meta}, {".minecraft/a.txt", "a"}, {".minecraft/options.txt", "o"}}),
       "创建 DLC 目标文件失败: \"options.txt\" 处是特殊文件（管道、套接字或设备），DLC 的文件不会替换它", "", 'c'},
      {"a pipe on the way to a later file",
       fakes::build_zip({{"metadata.json", meta}, {".minecraft/a.txt", "a"}, {".minecraft/options.txt/x", "o"}}),
       "创建 DLC 目标目录失败: \"options.txt\" 挡在 \"options.txt/x\" 的路径上: 它不是目录", "", 'p'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlc t;
    ScopedTempDir elsewhere;
    if (!c.link.empty()) fs::create_directory_symlink(elsewhere.path(), t.at(c.link));
    // A pipe, socket or device is made at options.txt. Making one can fail, for example a device
    // without the privilege, and then the case is reported as skipped.
    if (c.special != 0 && !fakes::make_special_file(t.at("options.txt"), c.special)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << std::strerror(errno) << "\n";
      continue;
    }
    const auto before = t.tree();
    t.server.route("/p.zip", FakeResponse(200, c.zip));
    std::size_t writes = 0;
    DlcChangeFaults counted;
    // Counts every file write of the install. The refusal must come before the first, so the count
    // stays 0.
    counted.write_error = [&] {
      ++writes;
      return 0;
    };
    auto r = t.install("extra", t.server.url("/p.zip"), std::nullopt, false, counted);
    ASSERT_FALSE(r);
    std::string error = c.error;
    // "<inst>" is six characters and is replaced with the instance's folder.
    if (const auto at = error.find("<inst>"); at != std::string::npos) error.replace(at, 6, t.instance.dir.string());
    EXPECT_EQ(r.error().message, error);
    // Only the player's special file may stand outside the DLC's own folder. Together with the
    // checks below, no content file was placed before the refusal.
    for (const std::string& file : fakes::list_files(t.instance.dir)) {
      if (c.special != 0 && file == "options.txt") continue;  // the player's, as the tree shows
      EXPECT_TRUE(file.starts_with(".quenvar/dlc/extra/")) << "written into the instance: " << file;
    }
    EXPECT_FALSE(t.present("mods"));
    EXPECT_EQ(writes, 0u) << "a file was written before the refusal";
    EXPECT_EQ(t.tree(), before);
    EXPECT_FALSE(t.present(".quenvar/dlc/extra"));
    // The folder the instance's link leads to stays empty: nothing was written through it.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  }
}

// Version 2.0 drops "a", so a is removed. b and the new d come from 2.0, and c, although the
// player edited it, ends as 2.0's "c2". extracted_files counts 2.0's three files.
TEST(DlcUpdate, ReplacesTheOldVersionsFilesAndKeepsChangedOnes) {
  Dlc t;
  ASSERT_TRUE(t.install("extra", t.serve("v1.zip", package("extra", "1.0", {{"a", "a1"}, {"b", "b1"}, {"c", "c1"}}))));
  write_file(t.at("c"), "edited by the player");
  auto r = t.install("extra", t.serve("v2.zip", package("extra", "2.0", {{"b", "b2"}, {"c", "c2"}, {"d", "d2"}})),
                     std::nullopt, true);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->extracted_files, 3u);
  EXPECT_FALSE(t.present("a"));
  EXPECT_EQ(t.content("b"), "b2");
  EXPECT_EQ(t.content("c"), "c2");
  EXPECT_EQ(t.content("d"), "d2");
  EXPECT_EQ(read_dlc_state(t.instance.dir, "extra")->version, "2.0");
}

// Without the update flag, installing another version still removes the files the old one placed
// and 2.0 no longer has.
TEST(DlcUpdate, InstallOverAnotherVersionRemovesTheOldFilesToo) {
  Dlc t;
  ASSERT_TRUE(t.install("extra", t.serve("v1.zip", package("extra", "1.0", {{"a", "a1"}, {"b", "b1"}}))));
  ASSERT_TRUE(t.install("extra", t.serve("v2.zip", package("extra", "2.0", {{"b", "b2"}}))));
  EXPECT_FALSE(t.present("a"));
  EXPECT_EQ(t.content("b"), "b2");
}

// The update flag needs an installed state: without one, the install fails on reading the state
// before the package address is ever requested.
TEST(DlcUpdate, NeedsAnInstalledDlcBeforeAnythingIsDownloaded) {
  Dlc t;
  std::string url = t.serve("v1.zip", package("extra", "1.0", {{"a", "a1"}}));
  auto r = t.install("extra", url, std::nullopt, true);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("读取 DLC 状态失败 ")) << r.error().message;
  EXPECT_EQ(t.server.request_count("/v1.zip"), 0u);
}

// After the player edits b, disabling removes only the unchanged a (extracted_files 1) and keeps
// the edit. A second disable changes nothing: it counts 0 and leaves the state file's bytes as
// they were. Enabling writes both files back from the cached package, over the edit (2). Removing
// takes both away along with the DLC's folder.
TEST(DlcToggle, DisableTwiceEnableAndRemove) {
  Dlc t;
  ASSERT_TRUE(t.install("extra", t.serve("v1.zip", package("extra", "1.0", {{"a", "a1"}, {"b", "b1"}}))));
  write_file(t.at("b"), "edited");
  auto off = set_dlc_enabled(t.instance, "extra", false);
  ASSERT_TRUE(off) << off.error().message;
  EXPECT_EQ(off->extracted_files, 1u);
  EXPECT_FALSE(t.present("a"));
  EXPECT_EQ(t.content("b"), "edited");
  std::string state_text = read_file(dlc_state_dir(t.instance.dir, "extra") / "state.json");

  auto again = set_dlc_enabled(t.instance, "extra", false);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->extracted_files, 0u);
  EXPECT_EQ(read_file(dlc_state_dir(t.instance.dir, "extra") / "state.json"), state_text);

  auto on = set_dlc_enabled(t.instance, "extra", true);
  ASSERT_TRUE(on) << on.error().message;
  EXPECT_EQ(on->extracted_files, 2u);
  EXPECT_EQ(t.content("a"), "a1");
  EXPECT_EQ(t.content("b"), "b1");

  auto gone = remove_dlc(t.instance, "extra");
  ASSERT_TRUE(gone) << gone.error().message;
  EXPECT_EQ(gone->extracted_files, 2u);
  EXPECT_FALSE(t.present("a"));
  EXPECT_FALSE(fs::exists(dlc_state_dir(t.instance.dir, "extra")));
}

TEST(DlcToggle, EnableFallsBackToTheCachedPackageAndNeedsOne) {
  Dlc t;
  ASSERT_TRUE(t.install("extra", t.serve("v1.zip", package("extra", "1.0", {{"a", "a1"}}))));
  ASSERT_TRUE(set_dlc_enabled(t.instance, "extra", false));
  auto state = read_dlc_state(t.instance.dir, "extra");
  // The recorded archive path leads to a missing file, so enabling has to fall back to the cached
  // package in the DLC's folder.
  state->archive_path = (t.dir / "moved-away.zip").string();
  ASSERT_TRUE(write_dlc_state(t.instance.dir, *state));
  ASSERT_TRUE(set_dlc_enabled(t.instance, "extra", true));
  EXPECT_EQ(t.content("a"), "a1");

  ASSERT_TRUE(set_dlc_enabled(t.instance, "extra", false));
  // With the cached package gone too, there is nothing to enable from, and the exact missing-cache
  // message is returned.
  fs::remove(dlc_package_path(t.instance.dir, "extra"));
  auto r = set_dlc_enabled(t.instance, "extra", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "缺少 DLC 本地缓存包，无法重新启用");
}

// A state file may have come from elsewhere (a pack once planted one): enabling never takes a
// package from outside the DLC's own folder, even one that exists.
TEST(DlcToggle, EnableTakesOnlyAPackageInsideTheDlcsOwnFolder) {
  struct Case {
    const char* name;
    std::function<fs::path(const Dlc&)> recorded;
  } cases[] = {
      {"another folder", [](const Dlc& t) { return t.dir / "elsewhere/package.zip"; }},
      {"climbing out of the DLC folder",
       [](const Dlc& t) { return dlc_state_dir(t.instance.dir, "extra") / "../../../../elsewhere/package.zip"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dlc t;
    ASSERT_TRUE(t.install("extra", t.serve("v1.zip", package("extra", "1.0", {{"a", "a1"}}))));
    ASSERT_TRUE(set_dlc_enabled(t.instance, "extra", false));
    fs::create_directories(t.dir / "elsewhere");
    // The outside package exists and holds different content. "a1" afterwards shows that enabling
    // read the DLC's own cache instead of the recorded path.
    fakes::write_zip(t.dir / "elsewhere/package.zip", package("extra", "1.0", {{"a", "from elsewhere"}}));
    auto state = read_dlc_state(t.instance.dir, "extra");
    ASSERT_TRUE(state) << state.error().message;
    state->archive_path = c.recorded(t).string();
    ASSERT_TRUE(write_dlc_state(t.instance.dir, *state));
    auto on = set_dlc_enabled(t.instance, "extra", true);
    ASSERT_TRUE(on) << on.error().message;
    EXPECT_EQ(t.content("a"), "a1");
  }
}

TEST(DlcBackups, RemovingRestoresTheModpackAndPlayerFilesByteForByte) {
  Dlc t;
  // Twelve bytes including a NUL and 0xFF. The explicit length keeps the string from stopping at
  // the NUL.
  const std::string modpack_file = std::string("pack\0config\xff", 12);
  const std::string player_file = "player's own options";
  write_file(t.at("config/pack.toml"), modpack_file);
  write_file(t.at("options.txt"), player_file);
  ASSERT_TRUE(t.install("extra", t.serve("v1.zip", package("extra", "1.0", {{"config/pack.toml", "dlc"},
                                                                             {"options.txt", "dlc options"},
                                                                             {"mods/new.jar", "new"}}))));
  EXPECT_EQ(t.content("config/pack.toml"), "dlc");
  // Installing again over its own files must not back up the DLC's copies.
  ASSERT_TRUE(t.install("extra", t.serve("v1b.zip", package("extra", "1.0", {{"config/pack.toml", "dlc"},
                                                                              {"options.txt", "dlc options"},
                                                                              {"mods/new.jar", "new"}}))));
  ASSERT_TRUE(set_dlc_enabled(t.instance, "extra", false));
  EXPECT_EQ(t.content("config/pack.toml"), modpack_file);
  EXPECT_EQ(t.content("options.txt"), player_file);
  ASSERT_TRUE(set_dlc_enabled(t.instance, "extra", true));
  EXPECT_EQ(t.content("options.txt"), "dlc options");
  ASSERT_TRUE(remove_dlc(t.instance, "extra"));
  EXPECT_EQ(t.content("config/pack.toml"), modpack_file);
  EXPECT_EQ(t.content("options.txt"), player_file);
  EXPECT_FALSE(t.present("mods/new.jar"));
}

// Both DLCs hold the same "same" content. Whichever leaves first, the file stays for the other;
// once both leave it goes, because the instance never had it, and the instance is empty.
TEST(DlcBackups, AFileTwoDlcsShareStaysWhileTheOtherIsEnabled) {
  for (bool first_removed_first : {true, false}) {
    SCOPED_TRACE(first_removed_first);
    Dlc t;
    ASSERT_TRUE(t.install("one", t.serve("one.zip", package("one", "1.0", {{"shared.cfg", "same"}, {"one.jar", "1"}}))));
    ASSERT_TRUE(t.install("two", t.serve("two.zip", package("two", "1.0", {{"shared.cfg", "same"}, {"two.jar", "2"}}))));
    std::string first = first_removed_first ? "one" : "two";
    std::string second = first_removed_first ? "two" : "one";
    ASSERT_TRUE(remove_dlc(t.instance, first));
    EXPECT_EQ(t.content("shared.cfg"), "same");
    EXPECT_FALSE(t.present(first + ".jar"));
    ASSERT_TRUE(remove_dlc(t.instance, second));
    EXPECT_FALSE(t.present("shared.cfg"));
    EXPECT_TRUE(fakes::list_files(t.instance.dir).empty());
  }
}

// The player's "config/a.cfg" ("ORIG"), then DLC x over it ("X1"), then DLC y over x's ("Y1").
void install_x_then_y_over_the_players_file(Dlc& t) {
  // Leaves the layers ORIG, then X1, then Y1 at config/a.cfg, with y on top.
  write_file(t.at("config/a.cfg"), "ORIG");
  ASSERT_TRUE(t.install("x", t.serve("x.zip", package("x", "1.0", {{"config/a.cfg", "X1"}}))));
  ASSERT_TRUE(t.install("y", t.serve("y.zip", package("y", "1.0", {{"config/a.cfg", "Y1"}}))));
}

TEST(DlcBackups, TwoDlcsOverOneFileGiveTheOriginalBackInEitherRemovalOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> removal_order;
  };
  const std::vector<Case> cases = {
      {"first installed leaves first", {"x", "y"}},
      {"last installed leaves first", {"y", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlc t;
    ASSERT_NO_FATAL_FAILURE(install_x_then_y_over_the_players_file(t));
    // Removing x (below) leaves y's "Y1" shown. Removing y (on top) shows x's "X1" again.
    ASSERT_TRUE(remove_dlc(t.instance, c.removal_order[0]));
    EXPECT_EQ(t.content("config/a.cfg"), c.removal_order[0] == "x" ? "Y1" : "X1") << "the remaining DLC's content";
    ASSERT_TRUE(remove_dlc(t.instance, c.removal_order[1]));
    EXPECT_EQ(t.content("config/a.cfg"), "ORIG");
    EXPECT_EQ(fakes::list_files(t.instance.dir), std::vector<std::string>{"config/a.cfg"}) << "no copy left behind";
  }
}

TEST(DlcBackups, TheOriginalPassesToADisabledDlcWhoseBackupHoldsTheLeavingDlcsContent) {
  // x over ORIG, then y over x's file, then z with y's content (z needs no backup while y is
  // enabled); y is disabled but keeps the place, as z shares its content. y's backup holds x's
  // content, so removing x must hand ORIG to y, or y brings x's file back later.
  struct Case {
    std::string name;
    std::vector<std::string> after_x;  // "-y" removes y, "+y" enables it, "-z" removes z
  };
  const std::vector<Case> cases = {
      {"z leaves, y is enabled again, then leaves", {"-z", "+y", "-y"}},
      {"z leaves, then y", {"-z", "-y"}},
      {"y leaves, then z", {"-y", "-z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlc t;
    ASSERT_NO_FATAL_FAILURE(install_x_then_y_over_the_players_file(t));
    ASSERT_TRUE(t.install("z", t.serve("z.zip", package("z", "1.0", {{"config/a.cfg", "Y1"}}))));
    ASSERT_TRUE(set_dlc_enabled(t.instance, "y", false));
    ASSERT_EQ(t.content("config/a.cfg"), "Y1");
    ASSERT_TRUE(remove_dlc(t.instance, "x"));
    // Steps after x has left. '+' enables the DLC and anything else removes it, as listed in
    // after_x.
    for (const std::string& step : c.after_x) {
      const std::string id = step.substr(1);
      if (step[0] == '+') {
        ASSERT_TRUE(set_dlc_enabled(t.instance, id, true));
      } else {
        ASSERT_TRUE(remove_dlc(t.instance, id));
      }
    }
    EXPECT_EQ(t.content("config/a.cfg"), "ORIG");
    EXPECT_EQ(fakes::list_files(t.instance.dir), std::vector<std::string>{"config/a.cfg"}) << "no copy left behind";
  }
}

TEST(DlcBackups, AStateWhoseIdLeavesTheDlcFolderNeverReceivesAnOriginal) {
  Dlc t;
  write_file(t.at("config/a.cfg"), "ORIG");
  ASSERT_TRUE(t.install("x", t.serve("x.zip", package("x", "1.0", {{"config/a.cfg", "X1"}}))));
  write_file(t.at("config/a.cfg"), "player's edit");
  // A state file from elsewhere claims the edited file under an id that climbs out of the instance.
  write_file(dlc_state_dir(t.instance.dir, "planted") / "state.json",
             fmt::format(R"({{"format_version":1,"dlc_id":"../../../outside","name":"P","version":"1","enabled":true,)"
                         R"("installed_at":0,"files":[{{"path":"config/a.cfg","sha256":"{}"}}]}})",
                         core::sha_hex(core::DigestKind::Sha256, "player's edit")));
  // Collects the removal's log lines to check what it reported.
  std::vector<std::string> log;
  ASSERT_TRUE(remove_dlc(t.instance, "x", [&](std::string_view line) { log.emplace_back(line); }));
  EXPECT_FALSE(fs::exists(t.dir / "outside")) << "nothing is written outside the instance";
  EXPECT_EQ(t.content("config/a.cfg"), "player's edit");
  // The player edited the file after x wrote it, so the removal keeps the edit and moves the
  // original ORIG beside it under x's suffix.
  EXPECT_EQ(t.content("config/a.cfg.before-dlc-x"), "ORIG");
  // Whose the file is comes from the layer record, never from another folder's state: the planted
  // one is not read, and the only line is the original's, set aside.
  EXPECT_EQ(log, std::vector<std::string>{"[DLC] config/a.cfg 已被修改，保留当前内容；DLC x 覆盖前的原文件已移至 " +
                                          t.at("config/a.cfg.before-dlc-x").string()});
}

// A state file that records another id than its folder's (a pack once could plant one): every
// command builds its paths from the requested id, so nothing outside the instance is written,
// moved or read into it.
TEST(DlcSafety, ARecordedIdThatClimbsOutOfTheInstanceIsNeverAPath) {
  struct Case {
    std::string name;
    std::vector<std::string> steps;  // "-" disable, "+" enable, "u" update, "r" remove
  };
  const std::vector<Case> cases = {
      {"remove", {"r"}}, {"disable", {"-"}}, {"disable, enable, remove", {"-", "+", "r"}}, {"update, remove", {"u", "r"}},
  };
  const std::vector<std::string> planted = {"victim/backup/config/other.cfg", "victim/backup/mods/x.jar",
                                            "victim/state.json"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlc t;
    t.instance.dir = t.dir / "deep" / "inst";  // four steps up from its DLC root is t.dir
    fs::create_directories(t.instance.dir);
    write_file(t.at("config/a.cfg"), "ORIG");
    ASSERT_TRUE(t.install("x", t.serve("x.zip", package("x", "1.0", {{"config/a.cfg", "X1"}, {"mods/x.jar", "x"}}))));
    write_file(t.at("config/a.cfg"), "player's edit");
    auto state = read_dlc_state(t.instance.dir, "x");
    ASSERT_TRUE(state) << state.error().message;
    // The state's recorded id now climbs four levels out, to t.dir/outside/victim, where the
    // planted files stand.
    state->dlc_id = "../../../../outside/victim";
    write_file(dlc_state_dir(t.instance.dir, "x") / "state.json", core::json::dump_pretty(to_json(*state)));
    for (const std::string& file : planted) write_file(t.dir / "outside" / file, "from outside");

    for (const std::string& step : c.steps) {
      // Every command is given the plain id "x". The recorded id in the state must never become a
      // path.
      Result<DownloadModpackResult> r = step == "r"   ? remove_dlc(t.instance, "x")
                                        : step == "u" ? t.install("x", t.serve("x2.zip", package("x", "2.0", {{"mods/x.jar", "x2"}})), std::nullopt, true)
                                                      : set_dlc_enabled(t.instance, "x", step == "+");
      ASSERT_TRUE(r) << step << ": " << r.error().message;
    }
    EXPECT_EQ(fakes::list_files(t.dir / "outside"), planted) << "nothing written or taken outside";
    for (const std::string& file : planted) EXPECT_EQ(read_file(t.dir / "outside" / file), "from outside");
    for (const std::string& file : fakes::list_files(t.dir / "deep")) {
      EXPECT_TRUE(file.starts_with("inst/")) << "written outside the instance: " << file;
      // A set-aside name built from the recorded id would contain "before-dlc-..". Finding none
      // shows the names come from the requested id.
      EXPECT_EQ(file.find("before-dlc-.."), std::string::npos) << file;
    }
    EXPECT_FALSE(t.present("config/other.cfg")) << "nothing is brought in from outside";
    if (t.present("mods/x.jar")) {
      EXPECT_NE(t.content("mods/x.jar"), "from outside");
    }
    // Enabling had set the player's edit aside, so after a removal the original and the edit are
    // both present, one at the file and one beside it.
    if (c.steps.back() == "r") {
      // The original and the edit, one in the file and one beside it (enabling set the edit aside).
      EXPECT_EQ((std::set<std::string>{t.content("config/a.cfg"), t.content("config/a.cfg.before-dlc-x")}),
                (std::set<std::string>{"ORIG", "player's edit"}));
      EXPECT_FALSE(t.present("mods/x.jar"));
    }
  }
}

TEST(DlcBackups, RemovingAfterThePlayerEditedAFileKeepsTheEditAndSetsTheOriginalAside) {
  Dlc t;
  std::vector<std::string> log;
  write_file(t.at("config/a.cfg"), "ORIG");
  // A set-aside copy under the plain name already exists. The new one takes the first free
  // numbered name, ".1", and the older copy stays.
  write_file(t.at("config/a.cfg.before-dlc-x"), "an older set-aside copy");
  ASSERT_TRUE(t.install("x", t.serve("x.zip", package("x", "1.0", {{"config/a.cfg", "X1"}}))));
  write_file(t.at("config/a.cfg"), "player's edit");
  auto r = remove_dlc(t.instance, "x", [&](std::string_view line) { log.emplace_back(line); });
  ASSERT_TRUE(r) << r.error().message;
  // 0 because the edited file is kept, not removed. The single log line names the ".1" path.
  EXPECT_EQ(r->extracted_files, 0u);
  EXPECT_EQ(t.content("config/a.cfg"), "player's edit");
  EXPECT_EQ(t.content("config/a.cfg.before-dlc-x"), "an older set-aside copy");
  EXPECT_EQ(t.content("config/a.cfg.before-dlc-x.1"), "ORIG");
  EXPECT_FALSE(fs::exists(dlc_state_dir(t.instance.dir, "x")));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(t.at("config/a.cfg.before-dlc-x.1").string()), std::string::npos) << log[0];
}

TEST(DlcBackups, AnUpdateThatDropsAFilePutsTheInstancesOwnBack) {
  Dlc t;
  write_file(t.at("config/pack.toml"), "modpack original");
  ASSERT_TRUE(t.install("extra", t.serve("v1.zip", package("extra", "1.0", {{"config/pack.toml", "dlc"}, {"b", "b1"}}))));
  // Version 2.0 drops config/pack.toml, so the update puts back the instance's own file that 1.0
  // wrote over.
  ASSERT_TRUE(t.install("extra", t.serve("v2.zip", package("extra", "2.0", {{"b", "b2"}})), std::nullopt, true));
  EXPECT_EQ(t.content("config/pack.toml"), "modpack original");
}

// Sequences over a file the instance did not have, where a DLC's own content comes back under
// it: it is never taken as what the DLC wrote over, so removing every DLC leaves no file.
TEST(DlcBackups, ADlcsOwnContentIsNeverItsBackup) {
  struct Case {
    std::string name;
    std::vector<std::string> steps;  // "+x" install, "dx"/"ex" disable/enable, "rx" remove
  };
  const std::vector<Case> cases = {
      {"enabled again over its own content that another DLC put back", {"+x", "+y", "dx", "dy", "ex", "rx", "ry"}},
      {"the other DLC leaves while the place holds this one's content", {"+x", "+y", "+x", "ry", "rx"}},
  };
  // In both sequences the file did not exist before any DLC. If either DLC took the other's or its
  // own content as the original, removing both would leave a file behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlc t;
    const std::map<std::string, std::string> url = {
        {"x", t.serve("x.zip", package("x", "1.0", {{"config/a.cfg", "X1"}}))},
        {"y", t.serve("y.zip", package("y", "1.0", {{"config/a.cfg", "Y1"}}))},
    };
    for (const std::string& step : c.steps) {
      SCOPED_TRACE(step);
      auto r = t.run(step, url);
      ASSERT_TRUE(r) << r.error().message;
    }
    EXPECT_EQ(fakes::list_files(t.instance.dir), std::vector<std::string>{});
  }
}

// Sequences where a DLC writes over the player's content that is neither its own nor a backup it
// holds: that content, the newer, becomes the DLC's backup and comes back when the DLC leaves,
// and the older backup is set aside beside the file at once; a DLC's own content never is.
TEST(DlcOverwrites, ThePlayersContentIsSetAsideAndADlcsOwnNever) {
  struct Case {
    std::string name;
    std::vector<std::string> steps;  // "+x" install, "ux" update to 2.0, "ex"/"dx" enable/disable, "rx" remove, "E" edit
    std::vector<std::pair<std::string, std::string>> files;  // every file outside the launcher's folder at the end
    std::size_t lines;                                       // lines about a content set aside
  };
  // For example, in the first case x writes X1 over ORIG, with ORIG as its backup. The player
  // writes EDIT, and disabling keeps EDIT because it is not x's content. Enabling writes X1 over
  // EDIT, so EDIT becomes the backup and ORIG is set aside at once, logging one line. Removing x
  // then brings EDIT back.
  const std::vector<Case> cases = {
      {"edit, disable, enable", {"+x", "E", "dx", "ex", "rx"}, {{"config/a.cfg", "EDIT"}, {"config/a.cfg.before-dlc-x", "ORIG"}}, 1},
      {"edit, install again", {"+y", "E", "+y", "ry"}, {{"config/a.cfg", "EDIT"}, {"config/a.cfg.before-dlc-y", "ORIG"}}, 1},
      {"edit, update", {"+x", "E", "ux", "rx"}, {{"config/a.cfg", "EDIT"}, {"config/a.cfg.before-dlc-x", "ORIG"}}, 1},
      {"edit over another DLC's file, which leaves, then enable",
       {"+x", "+y", "dx", "E", "ry", "ex", "rx"},
       {{"config/a.cfg", "EDIT"}, {"config/a.cfg.before-dlc-y", "ORIG"}},
       1},
      {"enable over another DLC's own file", {"+x", "+y", "dx", "ex", "rx", "ry"}, {{"config/a.cfg", "ORIG"}}, 0},
      {"enable over another DLC's own file, that one leaves first",
       {"+x", "+y", "dx", "ex", "ry", "rx"},
       {{"config/a.cfg", "ORIG"}},
       0},
      {"update under another DLC", {"+x", "+y", "ux", "rx", "ry"}, {{"config/a.cfg", "ORIG"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlc t;
    std::vector<std::string> lines;
    auto log = [&](std::string_view line) { lines.emplace_back(line); };
    const std::map<std::string, std::string> url = {
        {"x", t.serve("x.zip", package("x", "1.0", {{"config/a.cfg", "X1"}}))},
        {"ux", t.serve("x2.zip", package("x", "2.0", {{"config/a.cfg", "X2"}}))},
        {"y", t.serve("y.zip", package("y", "1.0", {{"config/a.cfg", "Y1"}}))},
    };
    write_file(t.at("config/a.cfg"), "ORIG");
    for (const std::string& step : c.steps) {
      SCOPED_TRACE(step);
      if (step == "E") {
        write_file(t.at("config/a.cfg"), "EDIT");
        continue;
      }
      auto r = t.run(step, url, log);
      ASSERT_TRUE(r) << r.error().message;
    }
    EXPECT_EQ(t.players_files(), c.files);
    EXPECT_EQ(lines.size(), c.lines);
    // Every logged line must be about an original being set aside, the only kind these sequences
    // should report.
    for (const std::string& line : lines) EXPECT_NE(line.find("覆盖前的原文件已移至"), std::string::npos) << line;
  }
}

TEST(DlcSafety, NeverWritesOrDeletesThroughALink) {
  Dlc t;
  ScopedTempDir outside;
  write_file(outside / "victim.txt", "keep");
  // The instance's mods folder is a link to a folder outside. The install that would place
  // mods/victim.txt through it must fail and leave the outside file as "keep".
  fs::create_directory_symlink(outside.path(), t.at("mods"));
  auto r = t.install("extra", t.serve("v1.zip", package("extra", "1.0", {{"mods/victim.txt", "evil"}})));
  ASSERT_FALSE(r);
  EXPECT_EQ(read_file(outside / "victim.txt"), "keep");

  // A recorded path that points outside, or through a link, is never deleted.
  InstalledDlcState state{1, "extra", "Extra", "1.0", true, 0, std::nullopt,
                          {{"../victim.txt", core::sha_hex(core::DigestKind::Sha256, "keep")},
                           {"mods/victim.txt", core::sha_hex(core::DigestKind::Sha256, "keep")},
                           {"C:/victim.txt", core::sha_hex(core::DigestKind::Sha256, "keep")}}};
  write_file(t.instance.dir.parent_path() / "victim.txt", "keep");
  ASSERT_TRUE(write_dlc_state(t.instance.dir, state));
  auto removed = remove_dlc(t.instance, "extra");
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(removed->extracted_files, 0u);
  EXPECT_EQ(read_file(outside / "victim.txt"), "keep");
  EXPECT_EQ(read_file(t.instance.dir.parent_path() / "victim.txt"), "keep");
}

TEST(DlcSafety, UnsafeIdsAreRefusedBeforeAnyFileIsTouched) {
  // Ids that are empty, blank, "." or "..", or that hold a separator, a colon, a NUL (built with
  // an explicit length of 3) or a newline. Each is refused by install, remove and enable before
  // any file is touched or any download is requested.
  for (const std::string& id : std::vector<std::string>{"", "  ", "..", ".", "a/b", "a\\b", "c:x", std::string("a\0b", 3), "a\nb"}) {
    SCOPED_TRACE(id);
    Dlc t;
    auto r = t.install(id, t.server.url("/never.zip"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("DLC ID 无效")) << r.error().message;
    EXPECT_FALSE(remove_dlc(t.instance, id));
    EXPECT_FALSE(set_dlc_enabled(t.instance, id, true));
    EXPECT_TRUE(fakes::list_files(t.instance.dir).empty());
    EXPECT_EQ(t.server.request_count("/never.zip"), 0u);
  }
  // Surrounding spaces are trimmed, not refused: "  extra " is accepted as "extra".
  auto trimmed = checked_dlc_id("  extra ");
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(*trimmed, "extra");
}

TEST(DlcSafety, ARefusedIdIsQuotedByItsFirstKibibyteAtMost) {
  struct Case {
    std::string name;
    std::string id;
    std::string error;
  };
  std::string han_id = "a/";
  while (han_id.size() < 1100) han_id += "\xE4\xB8\xAD";  // a three-byte character
  // The message quotes at most 1024 bytes of the id as given, untrimmed. An id of exactly 1024
  // bytes is quoted whole, and 8 MiB of '/' is cut to 1024. For han_id, "a/" plus three-byte
  // characters gives 2 + 340 * 3 = 1022 bytes. The 341st character would end at byte 1025, so the
  // cut falls before it and no character is split.
  const std::vector<Case> cases = {
      {"short", "a/b", "DLC ID 无效: a/b"},
      {"untrimmed", " .. ", "DLC ID 无效:  .. "},
      {"exactly the limit", std::string(1023, 'x') + "/", "DLC ID 无效: " + std::string(1023, 'x') + "/"},
      {"eight MiB", std::string(8 << 20, '/'), "DLC ID 无效: " + std::string(1024, '/')},
      {"a character across the limit", han_id, "DLC ID 无效: " + han_id.substr(0, 2 + 340 * 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = checked_dlc_id(c.id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.error);
  }
}

}  // namespace
}  // namespace vornic::packs
