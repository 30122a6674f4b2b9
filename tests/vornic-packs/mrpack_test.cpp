/*
 * Tests reading a .mrpack's index, filtering its files for the client, and installing a pack into
 * an instance folder. read_mrpack_index gets archives made by write_pack or build_zip, including
 * encrypted and damaged entries. install_mrpack runs through the MrpackInstall fixture. The
 * fixture serves downloads from a fake HTTP server, builds an index from file entries, and records
 * events and log lines. Install tests check what reaches disk, which requests were made, the
 * returned outcome and the progress messages.
 */
#include "vornic-packs/mrpack.h"

#include <gtest/gtest.h>

#include "pack_test_support.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/archive/zip_extract.h"
#include "vornic-packs/pack_clients.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;
using fakes::RecordingEvents;
using fakes::sha512_hex;

// The smallest accepted index: format 1, game minecraft, one minecraft dependency, no files. It is
// 87 bytes long. That is why appending " x" reports column 89 and why the size cases further down
// report reading 87.
constexpr const char* kMinimalIndex =
    R"({"formatVersion":1,"game":"minecraft","dependencies":{"minecraft":"1.20.1"},"files":[]})";

// Every pack is written as v1.mrpack in the test's folder; a second call in the same folder
// replaces it.
fs::path write_pack(const ScopedTempDir& dir, std::vector<ZipEntry> entries) {
  fs::path pack = dir / "v1.mrpack";
  fakes::write_zip(pack, entries);
  return pack;
}

// The index is found by its exact name or by a walk that matches the file name in any folder,
// regardless of case, with backslashes taken as separators. "index.json" does not match. A
// formatVersion other than 1 or a game other than lowercase minecraft is refused, and duplicate
// keys and trailing text are parse errors with line and column.
TEST(MrpackIndexLookup, FindsTheIndexByNameOrByWalking) {
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    std::string error;  // empty: found
  } cases[] = {
      {"exact name", {{"modrinth.index.json", kMinimalIndex}}, ""},
      {"mixed case", {{"readme.txt", "x"}, {"Modrinth.Index.JSON", kMinimalIndex}}, ""},
      {"in a sub-folder", {{"pack/", ""}, {"pack/modrinth.index.json", kMinimalIndex}}, ""},
      {"backslashes", {{"pack\\modrinth.index.json", kMinimalIndex}}, ""},
      {"none", {{"index.json", kMinimalIndex}, {"overrides/a.txt", "a"}}, ".mrpack 缺少 modrinth.index.json"},
      {"format version 2",
       {{"modrinth.index.json", R"({"formatVersion":2,"game":"minecraft"})"}},
       "暂不支持 formatVersion=2 的 .mrpack"},
      {"game with a capital letter",
       {{"modrinth.index.json", R"({"formatVersion":1,"game":"Minecraft"})"}},
       "暂不支持 game=Minecraft 的 .mrpack"},
      {"duplicate key",
       {{"modrinth.index.json", R"({"formatVersion":1,"formatVersion":1,"game":"minecraft"})"}},
       "解析 modrinth.index.json 失败: duplicate field `formatVersion` at line 1 column 34"},
      {"trailing garbage", {{"modrinth.index.json", std::string(kMinimalIndex) + " x"}},
       "解析 modrinth.index.json 失败: trailing characters at line 1 column 89"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    auto index = read_mrpack_index(write_pack(dir, c.entries));
    if (c.error.empty()) {
      ASSERT_TRUE(index) << index.error().message;
      EXPECT_EQ(index->dependencies.at("minecraft"), "1.20.1");
    } else {
      ASSERT_FALSE(index);
      EXPECT_EQ(index.error().message, c.error);
    }
  }
  // Plain text fails at reading, while a missing file fails at opening, each with its own message
  // prefix.
  ScopedTempDir dir;
  fakes::write_file(dir / "not-a-zip.mrpack", "plain text");
  auto bad = read_mrpack_index(dir / "not-a-zip.mrpack");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("读取 .mrpack 失败: ")) << bad.error().message;
  auto missing = read_mrpack_index(dir / "missing.mrpack");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("打开 .mrpack 失败: ")) << missing.error().message;
}

// An entry whose bytes cannot be read (encrypted, or its local header damaged) is passed over, by
// name and by the walk.
TEST(MrpackIndexLookup, PassesOverEntriesThatCannotBeRead) {
  struct Case {
    const char* name;
    std::vector<fakes::ZipItem> entries;
    // Sizes in the expected texts come from kMinimalIndex: declaring 200 reports reading 87, and
    // declaring 10 stops once more than 10 bytes arrive.
    std::string error;  // empty: found
  } cases[] = {
      {"an encrypted look-alike before the index",
       {{.name = "a/modrinth-index.json", .data = "x", .encrypted_flag = true},
        {.name = "b/modrinth.index.json", .data = kMinimalIndex}},
       ""},
      {"an encrypted exact name, an index further on",
       {{.name = "modrinth.index.json", .data = "x", .encrypted_flag = true},
        {.name = "pack/modrinth.index.json", .data = kMinimalIndex}},
       ""},
      {"nothing readable", {{.name = "modrinth.index.json", .data = "x", .encrypted_flag = true}},
       ".mrpack 缺少 modrinth.index.json"},
      // The general reader gives up on the whole archive at a damaged local header.
      {"a damaged local header on another entry before the index",
       {{.name = "overrides/a.txt", .data = "a", .damaged_local_header = true},
        {.name = "modrinth.index.json", .data = kMinimalIndex, .method = ZipMethod::Deflate}},
       ""},
      {"a damaged look-alike in the walk before a good one",
       {{.name = "a/modrinth.index.json", .data = kMinimalIndex, .damaged_local_header = true},
        {.name = "b/modrinth.index.json", .data = kMinimalIndex}},
       ""},
      {"a damaged exact name, an index further on",
       {{.name = "modrinth.index.json", .data = kMinimalIndex, .damaged_local_header = true},
        {.name = "pack/modrinth.index.json", .data = kMinimalIndex}},
       ""},
      {"a damaged entry after the index",
       {{.name = "modrinth.index.json", .data = kMinimalIndex},
        {.name = "overrides/a.txt", .data = "a", .damaged_local_header = true}},
       ""},
      {"the index itself damaged",
       {{.name = "overrides/a.txt", .data = "a"},
        {.name = "modrinth.index.json", .data = kMinimalIndex, .damaged_local_header = true}},
       "读取 modrinth.index.json 失败: Damaged Zip archive"},
      {"the only look-alike damaged",
       {{.name = "pack/Modrinth.Index.json", .data = kMinimalIndex, .damaged_local_header = true}},
       "读取 pack/Modrinth.Index.json 失败: Damaged Zip archive"},
      // Read alone, the index is still checked as the general reader checks it.
      {"the index with a wrong CRC-32",
       {{.name = "overrides/a.txt", .data = "a", .damaged_local_header = true},
        {.name = "modrinth.index.json", .data = kMinimalIndex, .method = ZipMethod::Deflate, .crc = 1}},
       "读取 modrinth.index.json 内容失败: Invalid checksum"},
      {"the index shorter than declared",
       {{.name = "modrinth.index.json", .data = kMinimalIndex, .method = ZipMethod::Deflate, .declared_size = 200}},
       "读取 modrinth.index.json 内容失败: ZIP uncompressed data is wrong size (read 87, expected 200)"},
      {"the index longer than declared",
       {{.name = "modrinth.index.json", .data = kMinimalIndex, .method = ZipMethod::Deflate, .declared_size = 10}},
       "读取 modrinth.index.json 内容失败: ZIP uncompressed data is wrong size (read more than 10, expected 10)"},
      // Archives the central directory reading leaves to the general reader work as they did.
      {"a bzip2 index", {{.name = "modrinth.index.json", .data = kMinimalIndex, .method = ZipMethod::Bzip2}}, ""},
      {"a bzip2 look-alike after an encrypted one",
       {{.name = "modrinth.index.json", .data = "x", .encrypted_flag = true},
        {.name = "pack/modrinth.index.json", .data = kMinimalIndex, .method = ZipMethod::Bzip2}},
       ""},
      {"a backslash look-alike", {{.name = "pack\\Modrinth.Index.json", .data = kMinimalIndex}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    // build_zip takes ZipItem fields, so a case can set an encrypted flag, a damaged local header,
    // the method, the CRC-32 or the declared size for each entry.
    fakes::write_bytes(dir / "v1.mrpack", fakes::build_zip(c.entries));
    auto index = read_mrpack_index(dir / "v1.mrpack");
    // Every row reports, so one change shows all the rows it breaks.
    if (c.error.empty()) {
      EXPECT_TRUE(index) << index.error().message;
      if (index) { EXPECT_EQ(index->dependencies.at("minecraft"), "1.20.1"); }
    } else {
      EXPECT_FALSE(index);
      if (!index) { EXPECT_EQ(index.error().message, c.error); }
    }
  }
}

// Reads a real index from the source tree's fixtures, checking parsed sizes, hashes, downloads and
// env against known values.
TEST(MrpackIndexLookup, ReadsTheRealIndex) {
  ScopedTempDir dir;
  auto pack = write_pack(
      dir, {{"modrinth.index.json", fakes::read_file(QUENVAR_SOURCE_DIR "/tests/fixtures/real/packs/modrinth.index.json")}});
  auto index = read_mrpack_index(pack);
  ASSERT_TRUE(index) << index.error().message;
  EXPECT_EQ(index->dependencies.at("minecraft"), "1.20.2");
  EXPECT_EQ(index->dependencies.at("fabric-loader"), "0.14.24");
  ASSERT_FALSE(index->files.empty());
  const MrpackFile& first = index->files.front();
  EXPECT_EQ(first.path, "mods/NoChatReports-FABRIC-1.20.2-v2.3.1.jar");
  EXPECT_EQ(first.file_size, std::optional<std::uint64_t>(719016));
  EXPECT_EQ(first.hash("sha1"), std::optional<std::string>("cb77c14bfc458066eda3c7962c3286e0f973725e"));
  EXPECT_EQ(first.hash("sha512")->size(), 128u);
  EXPECT_EQ(first.downloads.size(), 1u);
  ASSERT_TRUE(first.env && first.env->client);
  EXPECT_EQ(*first.env->client, "required");
  // Every path in the real index must pass safe_relative_path.
  for (const auto& f : index->files) EXPECT_TRUE(core::safe_relative_path(f.path)) << f.path;
}

// Only a client value equal to "unsupported", in any letter case, drops a file. A server value,
// surrounding blanks (never trimmed), an absent client or no env at all keep it.
TEST(MrpackClientFiles, KeepsEverythingButClientUnsupported) {
  struct Case {
    const char* name;
    std::optional<MrpackEnv> env;
    bool kept;
  } cases[] = {
      {"unsupported in capitals", MrpackEnv{"UNSUPPORTED", {}}, false},
      {"unsupported", MrpackEnv{"unsupported", "required"}, false},
      {"optional", MrpackEnv{"optional", {}}, true},
      {"required", MrpackEnv{"required", {}}, true},
      {"client absent", MrpackEnv{{}, "unsupported"}, true},
      {"no env", std::nullopt, true},
      {"not trimmed", MrpackEnv{" unsupported", {}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MrpackFile f;
    f.path = "mods/a.jar";
    f.env = c.env;
    EXPECT_EQ(filter_client_mrpack_files({f}).size(), c.kept ? 1u : 0u);
  }
}

// Skips every file it is given and records the directories asked for.
class SkippingWriter final : public OverrideWriter {
 public:
  tl::expected<void, OverrideWriteFailure> make_directory(const fs::path& relative) override {
    directories.push_back(relative.generic_string());
    return {};
  }
  // Returning false tells the installer this file was not written, so it must stay out of
  // written_files.
  tl::expected<bool, OverrideWriteFailure> write_file(const fs::path& relative, const OverrideContent&) override {
    offered.push_back(relative.generic_string());
    return false;
  }
  std::vector<std::string> directories;
  std::vector<std::string> offered;
};

// Each test gets a fresh server, temp folder, event and log recorders, and an HTTP client with the
// Modrinth download settings.
struct MrpackInstall {
  FakeHttpServer server;
  ScopedTempDir dir;
  RecordingEvents events;
  fakes::RecordingLog log;
  core::HttpClient client{modrinth_download_client_settings()};
  // The instance is dir/inst. The 98 passed here is the progress the final event must reach on
  // success.
  PackInstallContext ctx{dir / "inst", {"pack", "v1", "Inst"}, events, 40, 98, nullptr, log.sink(), {}, {}, {}, {}};

  // The instance folder exists from the start, so failure tests can check that it is still empty.
  MrpackInstall() { fs::create_directories(dir / "inst"); }
  std::string file(const std::string& path, const std::string& url, std::optional<std::string> body,
                   std::string extra = "") {
    // Without a body, no hashes object is written for that file.
    std::string hashes = body ? R"("hashes":{"sha512":")" + sha512_hex(*body) + R"("},)" : "";
    return R"({"path":")" + path + R"(",)" + hashes + R"("downloads":[")" + url + R"("])" + extra + "}";
  }
  Result<PackInstallOutcome> run(const std::string& files, std::vector<ZipEntry> more = {},
                                 std::string deps = R"({"minecraft":"1.20.1","fabric-loader":"0.15.7"})") {
    std::string index = R"({"formatVersion":1,"game":"minecraft","versionId":"2.0","dependencies":)" + deps +
                        R"(,"files":[)" + files + "]}";
    // The index is always the first archive entry; any further entries follow it in order.
    more.insert(more.begin(), ZipEntry{"modrinth.index.json", index});
    return install_mrpack(write_pack(dir, more), ctx, client);
  }
};

// mods/missing.jar has no route, so its download fails and is recorded with its size of 10 instead
// of ending the install. s.jar is client-unsupported and never requested. The first event's total
// of 13 bytes is a.jar's 3 plus missing.jar's 10. The three override files are the common config,
// the client config and mods/a.jar. "Overrides/" with a capital letter and the .quenvar state are
// not counted.
TEST(MrpackInstall, DownloadsFilesWritesOverridesAndTheLaunchDocument) {
  MrpackInstall t;
  t.server.route("/a.jar", FakeResponse(200, "aaa"));
  t.server.route("/s.jar", FakeResponse(200, "server only"));
  std::string files = t.file("mods/a.jar", t.server.url("/a.jar"), "aaa", R"(,"fileSize":3)") + "," +
                      t.file("mods/missing.jar", t.server.url("/missing.jar"), {}, R"(,"fileSize":10)") + "," +
                      t.file("mods/s.jar", t.server.url("/s.jar"), {}, R"(,"env":{"client":"unsupported"})");
  auto out = t.run(files, {{"overrides/", ""},
                           {"overrides/config/a.txt", "common"},
                           {"client-overrides/config/a.txt", "client"},
                           {"Overrides/x.txt", "wrong case"},
                           {"overrides/.quenvar/dlc/state.json", "{}"},
                           {"overrides/mods/a.jar", "override wins"}});
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->failures.size(), 1u);
  EXPECT_EQ(out->failures[0].path, "mods/missing.jar");
  EXPECT_EQ(out->failures[0].size, std::optional<std::uint64_t>(10));
  EXPECT_EQ(out->game_version, "1.20.1");
  EXPECT_EQ(out->version_name, std::optional<std::string>("2.0"));
  EXPECT_EQ(out->file_count, 1u + 3u + 2u);  // one download, three override files, the two generated
  EXPECT_EQ(out->written_files, (std::set<std::string>{"config/a.txt", "fabric-1.20.1-0.15.7.jar",
                                                       "fabric-1.20.1-0.15.7.json", "mods/a.jar"}));
  EXPECT_EQ(t.server.request_count("/s.jar"), 0u);
  // For the same path, the client-overrides copy is written after the common one and wins.
  EXPECT_EQ(fakes::read_file(t.dir / "inst/config/a.txt"), "client");
  // An override replaces the file downloaded to the same path.
  EXPECT_EQ(fakes::read_file(t.dir / "inst/mods/a.jar"), "override wins");
  EXPECT_FALSE(fs::exists(t.dir / "inst/x.txt"));
  EXPECT_FALSE(fs::exists(t.dir / "inst/.quenvar"));
  EXPECT_TRUE(fs::exists(t.dir / "inst/fabric-1.20.1-0.15.7.json"));
  auto messages = t.events.messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), "已解析 .mrpack：2 个资源文件");
  EXPECT_EQ(t.events.events().front().total_bytes, std::optional<std::uint64_t>(13));
  EXPECT_EQ(messages[messages.size() - 2], "正在复制 overrides 并写入启动元数据");
  EXPECT_EQ(messages.back(), "Modrinth 资源安装完成");
  EXPECT_EQ(t.events.events().back().progress, 98);
}

// Paths that climb out, carry a drive letter or are absolute stop the install. The safe first file
// is not fetched either, so every path is checked before any request.
TEST(MrpackInstall, UnsafePathsEndTheInstallBeforeAnyDownload) {
  for (const char* path : {"../evil.jar", "C:/x.jar", "/etc/x.jar"}) {
    SCOPED_TRACE(path);
    MrpackInstall t;
    t.server.route("/a.jar", FakeResponse(200, "aaa"));
    auto out = t.run(t.file("mods/a.jar", t.server.url("/a.jar"), "aaa") + "," +
                     t.file(path, t.server.url("/a.jar"), "aaa"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message, std::string("Archive path is not safe: ") + path);
    EXPECT_TRUE(t.server.requests().empty());
    EXPECT_TRUE(fs::is_empty(t.dir / "inst"));
  }
}

// After parsing and normalising, an empty component, a dot component or a JSON-escaped backslash
// spells the same mods/a.jar. The duplicate is found before any download or folder is made.
TEST(MrpackInstall, AnIndexListingOnePathTwiceIsRefusedBeforeAnyDownload) {
  struct Case {
    const char* name;
    const char* second;  // the other spelling of "mods/a.jar"
  } cases[] = {
      {"the same text", "mods/a.jar"},
      {"with an empty and a dot component", "mods//./a.jar"},
      {"with a backslash", "mods\\\\a.jar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MrpackInstall t;
    t.server.route("/one.jar", FakeResponse(200, "one"));
    t.server.route("/two.jar", FakeResponse(200, "two"));
    auto out = t.run(t.file("mods/a.jar", t.server.url("/one.jar"), "one") + "," +
                     t.file(c.second, t.server.url("/two.jar"), "two"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message, "modrinth.index.json 中的文件路径重复: mods/a.jar");
    EXPECT_TRUE(t.server.requests().empty());
    EXPECT_FALSE(fs::exists(t.dir / "inst/mods"));
  }
}

// Index paths naming the launcher's own manifest or staging folder are skipped, each with one log
// line, and never requested.
TEST(MrpackInstall, LauncherStateInTheIndexIsSkipped) {
  MrpackInstall t;
  t.server.route("/a", FakeResponse(200, "x"));
  auto out = t.run(t.file(".quenvar-install-manifest.json", t.server.url("/a"), {}) + "," +
                   t.file(".update-staging/mods/a.jar", t.server.url("/a"), {}));
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_TRUE(t.server.requests().empty());
  EXPECT_EQ(t.log.lines().size(), 2u);
  EXPECT_FALSE(fs::exists(t.dir / "inst/.quenvar-install-manifest.json"));
}

// With no files, the install reaches the launch-document step and fails with
// detect_mrpack_loader's missing-version text.
TEST(MrpackInstall, MissingGameVersionFailsAtTheLaunchDocument) {
  MrpackInstall t;
  auto out = t.run("", {}, R"({"fabric-loader":"0.15.7"})");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, ".mrpack dependencies 缺少 minecraft 版本");
}

// With ctx.overrides set, override entries go to the writer instead of the disk. Folders and files
// are given relative to the instance, with the overrides/ prefix removed.
TEST(MrpackInstall, OverridesGoThroughTheGivenWriter) {
  MrpackInstall t;
  SkippingWriter writer;
  t.ctx.overrides = &writer;
  auto out = t.run("", {{"overrides/config/", ""}, {"overrides/config/a.txt", "x"}});
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(writer.directories, std::vector<std::string>{"config"});
  EXPECT_EQ(writer.offered, std::vector<std::string>{"config/a.txt"});
  EXPECT_FALSE(fs::exists(t.dir / "inst/config/a.txt"));
  EXPECT_EQ(out->file_count, 2u);
  EXPECT_FALSE(out->written_files.contains("config/a.txt"));
}

// Override entries are checked like index paths and fail with the same unsafe-path message.
TEST(MrpackInstall, UnsafeOverrideEntryEndsTheInstall) {
  MrpackInstall t;
  auto out = t.run("", {{"overrides/../../escape.txt", "x"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "Archive path is not safe: overrides/../../escape.txt");
  EXPECT_FALSE(fs::exists(t.dir / "escape.txt"));
}

// A link entry among the overrides is written as a plain ZIP's extraction writes one: a file
// holding the link's text, never a link, and not an empty file either.
TEST(MrpackInstall, ALinkEntryInTheOverridesIsWrittenAsThePlainZipExtractionWritesIt) {
  struct Link {
    std::string entry;
    std::string target;
    std::string written;  // below the instance
  };
  const Link links[] = {
      {"overrides/config/link", "../../outside", "config/link"},
      {"client-overrides/mods/a.jar", "a.jar.disabled", "mods/a.jar"},
  };
  std::vector<fakes::ZipItem> items{{.name = "modrinth.index.json", .data = kMinimalIndex}};
  // Mode 0120777 carries the Unix symbolic-link file type in the entry's mode bits, and the
  // entry's data is the link target.
  for (const Link& l : links) items.push_back({.name = l.entry, .data = l.target, .unix_mode = 0120777});
  MrpackInstall t;
  const fs::path pack = t.dir / "links.mrpack";
  fakes::write_bytes(pack, fakes::build_zip(items));
  auto out = install_mrpack(pack, t.ctx, t.client);
  ASSERT_TRUE(out) << out.error().message;
  // A plain extraction of the same pack is the reference for what each link entry must become.
  ASSERT_TRUE(core::extract_zip_safely(pack, t.dir / "plain"));
  for (const Link& l : links) {
    SCOPED_TRACE(l.entry);
    const fs::path written = t.dir / "inst" / l.written;
    EXPECT_FALSE(fs::is_symlink(written));
    EXPECT_EQ(fakes::read_file(written), l.target);
    EXPECT_EQ(fakes::read_file(written), fakes::read_file(t.dir / "plain" / l.entry));
    EXPECT_TRUE(out->written_files.contains(l.written));
  }
}

// A folder link already inside the instance makes creating the override folder fail, so nothing
// lands in the folder it points to.
TEST(MrpackInstall, OverridesNeverWriteThroughALinkOnDisk) {
  MrpackInstall t;
  ScopedTempDir outside;
  fs::create_directory_symlink(outside.path(), t.dir / "inst/config");
  auto out = t.run("", {{"overrides/config/a.txt", "x"}});
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().message.starts_with("创建覆盖目录失败: ")) << out.error().message;
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

}  // namespace
}  // namespace vornic::packs
