/*
 * Exercises extract_zip_safely and internal::extract_zip on archives that build_zip assembles in
 * memory; each is written as pack.zip inside a ScopedTempDir and extracted into its out folder.
 * Each test compares the tree from list_tree, file contents and the exact or leading error text
 * with what the extraction must leave behind. The checks cover files before a failure staying in
 * place, nothing landing outside the destination, caps on entries and bytes, decoded and checked
 * names, and links that are not followed. Many cases run under both ZipDataReading modes, and the
 * last table checks that both readings give the same trees and failures.
 */
#include "vornic-core/archive/zip_extract.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/archive/internal/pack_extraction.h"
#include "vornic-core/archive/internal/zip_layout.h"

namespace vornic::core {
namespace {

namespace fs = std::filesystem;
using fakes::build_zip;
using fakes::list_tree;
using fakes::ScopedTempDir;
using fakes::ZipItem;
using fakes::ZipMethod;
using fakes::ZipShape;
using internal::ZipDataReading;
using Tree = std::vector<std::string>;

// Tests that loop over this pair check one behaviour under each reading, and the midway-failure
// test picks one of them by round % 2.
constexpr ZipDataReading kBothReadings[] = {ZipDataReading::OnEveryCore, ZipDataReading::GeneralReaderOnly};

// What lies in the test folder besides the archive and the destination.
Tree outside_destination(const ScopedTempDir& dir) {
  Tree outside;
  for (const auto& path : list_tree(dir.path())) {
    // Anything other than the archive itself and paths under out/ counts. An empty result
    // therefore shows the extraction wrote nothing beside the destination, such as a file climbing
    // out through ../.
    if (path != "pack.zip" && !path.starts_with("out/")) outside.push_back(path);
  }
  return outside;
}

// Writes the entries as an archive beside the destination and extracts it.
Result<std::uint64_t> extract_pack_zip(const ScopedTempDir& dir, const std::vector<ZipItem>& entries,
                                       const ExtractLimits& limits = kPackExtractLimits) {
  // pack.zip is overwritten on each call, so one ScopedTempDir can serve several extractions in a
  // row, as EmptyAndDirectoryOnlyArchives does.
  fakes::write_bytes(dir / "pack.zip", build_zip(entries));
  return extract_zip_safely(dir / "pack.zip", dir / "out", limits);
}

TEST(ZipExtract, WritesDirectoriesAndFilesAndCountsOnlyFiles) {
  ScopedTempDir dir;
  const auto written = extract_pack_zip(dir, {
      {.name = "config/"},
      {.name = "config/a.toml", .data = "x = 1", .method = ZipMethod::Deflate},
      {.name = "mods/deep/b.jar", .data = "jar"},  // parents without entries of their own
      {.name = "empty/"},
  });
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // Only the two file entries count toward 2. The directory entries and the parents made for
  // mods/deep/b.jar add nothing to the result.
  EXPECT_EQ(*written, 2u);
  // list_tree gives sorted relative paths and marks folders with a trailing slash, as the expected
  // trees here show.
  EXPECT_EQ(list_tree(dir / "out"),
            (Tree{"config/", "config/a.toml", "empty/", "mods/", "mods/deep/", "mods/deep/b.jar"}));
  EXPECT_EQ(fakes::read_file(dir / "out/config/a.toml"), "x = 1");
}

// The folders an extraction reports are those it created, whichever way it reads: one that stood
// before (and the destination itself) is not among them, so a caller tidying up after it never
// takes a folder of someone else's for its own.
TEST(ZipExtract, ReportsOnlyTheFoldersItMade) {
  for (const ZipDataReading reading : kBothReadings) {
    SCOPED_TRACE(reading == ZipDataReading::OnEveryCore ? "on every core" : "general reader");
    ScopedTempDir dir;
    // out/mods and out/kept exist beforehand, so mods/deep is the only new folder under mods. kept
    // is not reported even though the archive lists kept/ as a directory entry.
    fs::create_directories(dir / "out/mods");
    fs::create_directories(dir / "out/kept");
    fakes::write_bytes(dir / "pack.zip", build_zip({
                                             {.name = "config/"},
                                             {.name = "config/a.toml", .data = "x = 1"},
                                             {.name = "mods/deep/b.jar", .data = "jar"},
                                             {.name = "kept/c.txt", .data = "c"},
                                             {.name = "kept/"},
                                         }));
    std::vector<std::string> made;
    // The empty braces fill the fifth parameter. made receives the created folders relative to the
    // destination, and its order is not relied on, hence the sort.
    auto written = internal::extract_zip(dir / "pack.zip", dir / "out", kPackExtractLimits, reading, {}, &made);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    std::sort(made.begin(), made.end());
    // config comes from its directory entry and mods/deep from the file's parents. Neither out
    // itself nor the folders that stood before appears.
    EXPECT_EQ(made, (Tree{"config", "mods/deep"}));
  }
}

TEST(ZipExtract, EmptyAndDirectoryOnlyArchives) {
  ScopedTempDir dir;
  auto written = extract_pack_zip(dir, {});
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, 0u);
  // With no entries nothing is written, not even the destination folder.
  EXPECT_FALSE(fs::exists(dir / "out")) << "an empty archive creates nothing";

  // The second call reuses dir, and because the first made no out folder, the tree holds only what
  // this archive made. The name ending in a backslash is treated as a directory and listed as b/.
  written = extract_pack_zip(dir, {{.name = "a/"}, {.name = "b\\"}});
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, 0u);
  EXPECT_EQ(list_tree(dir / "out"), (Tree{"a/", "b/"}));
}

TEST(ZipExtract, EntryNameCases) {
  struct Case {
    std::string_view name;
    ZipItem entry;
    Tree tree;          // what the destination holds afterwards
    std::string error;  // empty on success
  };
  // 17 folders of 250 bytes and a file: 4,272 bytes, each component a name the system takes.
  std::string too_long;
  // Each round adds 251 bytes (250 plus the slash), giving 4267 bytes of folders before the five
  // bytes of f.txt.
  for (int i = 0; i < 17; ++i) too_long.append(250, 'd').append("/");
  too_long += "f.txt";
  // Error messages echo the decoded name. The backslash row shows backslashes turned into slashes,
  // while the windows-1252 row keeps its backslash in the message yet is still refused. The
  // too-long message cuts the name to its first 300 bytes and adds an ellipsis. In the GBK row, a
  // trail byte equal to a backslash stays inside one character rather than splitting the path.
  const Case cases[] = {
      {"inner parent resolves inside", {.name = "a/../b", .data = "1"}, {"b"}, ""},
      {"backslashes separate", {.name = "dir\\file.txt", .data = "1"}, {"dir/", "dir/file.txt"}, ""},
      {"trailing backslash is a directory", {.name = "dir\\"}, {"dir/"}, ""},
      {"GBK name without the UTF-8 flag",
       {.name = "\xD6\xD0\xCE\xC4/\xB2\xE2\xCA\xD4.txt", .data = "1"}, {"中文/", "中文/测试.txt"}, ""},
      {"UTF-8 name with the flag", {.name = "中文/测试.txt", .data = "1", .utf8_flag = true},
       {"中文/", "中文/测试.txt"}, ""},
      {"UTF-8 name without the flag", {.name = "模组.jar", .data = "1"}, {"模组.jar"}, ""},
      {"windows-1252 name", {.name = "caf\xE9.txt", .data = "1"}, {"café.txt"}, ""},
      {"GBK pair with a backslash trail byte is one character",
       {.name = "\x95\x5C" "a.txt", .data = "1"}, {"昞a.txt"}, ""},
      {"zip slip", {.name = "../x", .data = "1"}, {}, "Archive path is not safe: ../x"},
      // The reader turns backslashes into slashes in names it can read as text.
      {"zip slip with backslashes", {.name = "..\\x", .data = "1"}, {}, "Archive path is not safe: ../x"},
      {"zip slip with backslashes in a windows-1252 name", {.name = "..\\\xE9", .data = "1"}, {},
       "Archive path is not safe: ..\\é"},
      {"absolute", {.name = "/etc/x", .data = "1"}, {}, "Archive path is not safe: /etc/x"},
      {"drive letter", {.name = "C:/x", .data = "1"}, {}, "Archive path is not safe: C:/x"},
      {"climb after a descent", {.name = "a/../../x", .data = "1"}, {}, "Archive path is not safe: a/../../x"},
      {"a path longer than 4096 bytes", {.name = too_long, .data = "1"}, {},
       "Archive path is too long: 4272 bytes > 4096: " + too_long.substr(0, 300) + "…"},
      {"a name longer than 255 bytes", {.name = "mods/" + std::string(256, 'n'), .data = "1"}, {},
       "Archive path has a name too long: 256 bytes > 255: mods/" + std::string(256, 'n')},
      // Only a drive at the start is refused; an inner colon is part of a name on Linux.
      {"a colon inside", {.name = "config/a:b.cfg", .data = "1"}, {"config/", "config/a:b.cfg"}, ""},
      {"a drive without a separator", {.name = "C:x", .data = "1"}, {}, "Archive path is not safe: C:x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    // An entry before the failing one stays written.
    const auto result = extract_pack_zip(dir, {{.name = "first.txt", .data = "f"}, c.entry});
    // first.txt is added to every expected tree, whether or not the case fails, and the tree is
    // sorted to match list_tree's order.
    Tree expected = c.tree;
    expected.insert(expected.begin(), "first.txt");
    std::sort(expected.begin(), expected.end());
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, c.error);
    }
    EXPECT_EQ(list_tree(dir / "out"), expected);
    // This check applies to refused rows as well: no name, including one climbing with ../x, may
    // leave anything beside the archive.
    EXPECT_EQ(outside_destination(dir), Tree{});
  }
}

TEST(ZipExtract, LimitCases) {
  struct Case {
    std::string_view name;
    std::vector<ZipItem> entries;
    ExtractLimits limits;
    std::string error;  // empty on success
    Tree tree;          // what the destination holds afterwards
  };
  // max_entries counts directory entries too, so a/, b and c make three and sit exactly at the
  // cap. The byte cap adds each entry's declared size to the running total before its file is
  // created. For example, 5 + 6 = 11 > 10 stops at b, leaving only a.
  const Case cases[] = {
      {"entry count at the cap", {{.name = "a/"}, {.name = "b"}, {.name = "c"}}, {.max_entries = 3}, "",
       {"a/", "b", "c"}},
      {"entry count above the cap leaves the destination untouched",
       {{.name = "a/"}, {.name = "b"}, {.name = "c"}, {.name = "d"}}, {.max_entries = 3},
       "Archive has too many entries: 4 > 3", {}},
      {"sizes adding up to the cap", {{.name = "a", .data = "12345"}, {.name = "b/"}, {.name = "c", .data = "67890"}},
       {.max_total_bytes = 10}, "", {"a", "b/", "c"}},
      {"declared size passing the cap stops before the file is created",
       {{.name = "a", .data = "12345"}, {.name = "b", .data = "678901"}}, {.max_total_bytes = 10},
       "Archive extracted size exceeds limit: 11 > 10", {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    const auto result = extract_pack_zip(dir, c.entries, c.limits);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, c.error);
    }
    // An empty expected tree means the destination folder must not exist at all, not merely be
    // empty.
    if (c.tree.empty()) {
      EXPECT_FALSE(fs::exists(dir / "out"));
    } else {
      EXPECT_EQ(list_tree(dir / "out"), c.tree);
    }
  }
}

TEST(ZipExtract, BombDeclaringASmallSizeIsStoppedByTheBytesWritten) {
  ScopedTempDir dir;
  const std::string big(8u << 20, '\0');  // 8 MiB of zeros deflate to a few KiB
  // The entry declares 10 bytes, so the check made before creating the file passes. Only counting
  // the bytes as they are written stops the 8 MiB output at the 1 MiB cap.
  const auto result = extract_pack_zip(dir, {{.name = "bomb", .data = big, .method = ZipMethod::Deflate, .declared_size = 10}},
                                       {.max_total_bytes = 1u << 20});
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message.starts_with("Archive extracted size exceeds limit: "));
  // The count at the start of the message depends on where writing stopped, so only the cap, 1 <<
  // 20 = 1048576, is compared exactly.
  EXPECT_TRUE(result.error().message.ends_with(" > 1048576"));
  // The partial file stays in place and holds no more than the cap.
  EXPECT_LE(fs::file_size(dir / "out/bomb"), 1u << 20);
}

TEST(ZipExtract, RefusesMoreThanTwoHundredThousandEntriesBeforeWriting) {
  ScopedTempDir dir;
  // Past 65535 entries the count lives in the ZIP64 end record.
  const std::vector<ZipItem> entries(MAX_ARCHIVE_ENTRIES + 1, ZipItem{.name = "d/"});
  // With 200001 entries under the default kPackExtractLimits, the count is refused before any
  // folder is made, so out does not exist afterwards.
  const auto result = extract_pack_zip(dir, entries);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Archive has too many entries: 200001 > 200000");
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(ZipExtract, EntryCapHoldsWhenTheEndRecordUnderstatesTheCount) {
  ScopedTempDir dir;
  std::string archive = build_zip({{.name = "a"}, {.name = "b"}, {.name = "c"}, {.name = "d"}});
  // Without a comment, the end record is the archive's last 22 bytes. The two-byte entry counts at
  // offsets 8 and 10 get their low byte set to 1, while the central directory still lists four
  // entries.
  const std::size_t end_record = archive.size() - 22;
  archive[end_record + 8] = 1;   // entries on this disk
  archive[end_record + 10] = 1;  // entries in total
  fakes::write_bytes(dir / "pack.zip", archive);
  // Only the entry cap is set here; the other fields keep ExtractLimits' default member values.
  const auto result = extract_zip_safely(dir / "pack.zip", dir / "out", {.max_entries = 2});
  // The reader walks the whole central directory, so the cap is applied entry by entry too.
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Archive has too many entries: 3 > 2");
  // a and b are written before the third entry trips the cap of two, so the count is checked while
  // walking the directory, not only from the end record.
  EXPECT_EQ(list_tree(dir / "out"), (Tree{"a", "b"}));
}

TEST(ZipExtract, NeverFollowsOrCreatesLinks) {
  ScopedTempDir dir;
  // The links are made once and all cases share dir, so each case meets whatever earlier ones
  // left, and outside must stay empty after every one.
  fs::create_directories(dir / "outside");
  fs::create_directories(dir / "out");
  fs::create_directory_symlink(dir / "outside", dir / "out/evil");
  fs::create_symlink(dir / "outside/file", dir / "out/evil-file");
  struct Case {
    std::string_view name;
    ZipItem entry;
    std::string error;
  };
  // The first three rows expect the system's texts for ENOTDIR and ELOOP after each fixed prefix.
  // The last row carries a link file mode, yet it must be written as an ordinary file.
  const Case cases[] = {
      {"file below an existing link", {.name = "evil/x", .data = "1"}, "创建目录失败: Not a directory"},
      {"directory below an existing link", {.name = "evil/sub/"}, "创建目录失败: Not a directory"},
      {"file over an existing link", {.name = "evil-file", .data = "1"},
       "创建文件失败: Too many levels of symbolic links"},
      {"link entry becomes a file holding its text",
       {.name = "link", .data = "../../outside", .unix_mode = 0120777}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = extract_pack_zip(dir, {c.entry});
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, c.error);
    }
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
  }
  // The link entry's data is its target path, and it lands as a regular file whose contents are
  // that text.
  EXPECT_FALSE(fs::is_symlink(dir / "out/link"));
  EXPECT_EQ(fakes::read_file(dir / "out/link"), "../../outside");
}

TEST(ZipExtract, RefusesANulInAnEntryNameBeforeWritingAnything) {
  // The name is stored twice, in the entry's local header and in the central directory; a NUL in
  // either is refused, naming the entry, never read as the shorter name before it.
  for (const auto& [name, bytes] : fakes::zips_with_a_nul_in_a_name()) {
    SCOPED_TRACE(name);
    ScopedTempDir dir;
    fakes::write_bytes(dir / "pack.zip", bytes);
    const auto result = extract_zip_safely(dir / "pack.zip", dir / "out");
    ASSERT_FALSE(result.has_value());
    // The NUL bytes appear escaped as \x00 in the message. The row's name tells which stored copy
    // of the name held them.
    EXPECT_EQ(result.error().message, "Archive path is not safe: a\\x00\\x00\\x00b.txt");
    // The NUL is refused before writing, so out is not created.
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

TEST(ZipExtract, ReplacesAHardLinkedFileInsteadOfWritingIntoIt) {
  ScopedTempDir dir;
  fs::create_directories(dir / "out");
  fakes::write_bytes(dir / "outside.txt", "precious");
  // out/a.txt shares its file with outside.txt, so writing into it in place would change
  // outside.txt too. The unchanged outside.txt shows the new content arrived as a separate file at
  // that name.
  fs::create_hard_link(dir / "outside.txt", dir / "out/a.txt");
  const auto result = extract_pack_zip(dir, {{.name = "a.txt", .data = "new"}});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(fakes::read_file(dir / "out/a.txt"), "new");
  EXPECT_EQ(fakes::read_file(dir / "outside.txt"), "precious");
  EXPECT_EQ(list_tree(dir / "out"), (Tree{"a.txt"})) << "no temporary file is left behind";
}

TEST(ZipExtract, OverwritesExistingFilesAndLaterEntriesWin) {
  ScopedTempDir dir;
  fs::create_directories(dir / "out");
  fakes::write_bytes(dir / "out/a.txt", "old and longer content");
  const auto result = extract_pack_zip(dir, {{.name = "a.txt", .data = "first"}, {.name = "a.txt", .data = "second"}});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // Both a.txt entries count toward 2. The later, shorter data replaces the longer old file
  // entirely, with no trailing bytes kept.
  EXPECT_EQ(*result, 2u);
  EXPECT_EQ(fakes::read_file(dir / "out/a.txt"), "second");
}

TEST(ZipExtract, ReadsEveryCompressionMethod) {
  const std::string text = "compressible text " + std::string(50000, 'q') + " end";
  for (ZipMethod method : {ZipMethod::Stored, ZipMethod::Deflate, ZipMethod::Bzip2, ZipMethod::Zstd, ZipMethod::Xz}) {
    // The method is traced as its integer value, and Stored covers the path with no decompression.
    SCOPED_TRACE(static_cast<int>(method));
    ScopedTempDir dir;
    const auto result = extract_pack_zip(dir, {{.name = "f.txt", .data = text, .method = method}});
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(fakes::read_file(dir / "out/f.txt"), text);
  }
}

TEST(ZipExtract, FailureCases) {
  struct Case {
    std::string_view name;
    std::string archive;  // bytes of the archive file; empty: no file at all
    std::string error_prefix;
    Tree tree;  // what the destination holds afterwards
    bool is_whole = false;  // error_prefix is the whole message
  };
  // Rows with an empty tree expect no out folder, since an absent or unreadable archive fails
  // before any folder is made. A bad CRC-32 is found after the file's bytes are written, so bad
  // remains. An encrypted entry fails before its file exists, leaving only ok.
  const Case cases[] = {
      {"missing archive", "", "打开压缩包失败 No such file or directory", {}},
      {"not a ZIP", "plain text, not an archive", "读取压缩包失败 ", {}},
      {"wrong CRC-32 keeps the bytes written",
       build_zip({{.name = "ok"}, {.name = "bad", .data = "hello", .crc = 1234}}), "解压文件失败: Invalid checksum",
       {"bad", "ok"}},
      {"encrypted entry", build_zip({{.name = "ok"}, {.name = "secret", .data = "xx", .encrypted_flag = true}}),
       "读取压缩包条目失败 ", {"ok"}},
      // The archive reader ends this text with a line break, which is no part of the reason.
      {"fewer bytes than the size declared",
       build_zip({{.name = "ok"}, {.name = "bad", .data = "hello", .declared_size = 0xFFFFFFFF}}),
       "解压文件失败: ZIP uncompressed data is wrong size (read 5, expected 4294967295)", {"bad", "ok"}, true},
      // The general reader hands over such an entry as empty, with no error of its own.
      {"deflated entry of no data that declares a size",
       build_zip({{.name = "ok"}, {.name = "bad", .data = "hello", .method = ZipMethod::Deflate, .packed = ""}}),
       "解压文件失败: ZIP uncompressed data is wrong size (read 0, expected 5)", {"bad", "ok"}, true},
      {"stored entry of no data that declares a size",
       build_zip({{.name = "ok"}, {.name = "bad", .data = "hello", .packed = ""}}),
       "解压文件失败: ZIP uncompressed data is wrong size (read 0, expected 5)", {"bad", "ok"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    // An empty archive string writes no file, which produces the missing-archive case.
    if (!c.archive.empty()) fakes::write_bytes(dir / "pack.zip", c.archive);
    const auto result = extract_zip_safely(dir / "pack.zip", dir / "out");
    ASSERT_FALSE(result.has_value());
    if (c.is_whole) {
      EXPECT_EQ(result.error().message, c.error_prefix);
    } else {
      EXPECT_TRUE(result.error().message.starts_with(c.error_prefix)) << result.error().message;
    }
    if (c.tree.empty()) {
      EXPECT_FALSE(fs::exists(dir / "out"));
    } else {
      EXPECT_EQ(list_tree(dir / "out"), c.tree);
    }
  }
}

TEST(ZipExtract, UnsupportedMethodFailsBeforeTheFileIsCreated) {
  ScopedTempDir dir;
  std::string archive = build_zip({{.name = "ok"}, {.name = "odd", .data = "xx"}});
  // Patch the second entry's method (local and central headers) to an unknown one.
  for (std::size_t pos = 0; (pos = archive.find("odd", pos)) != std::string::npos; pos += 3) {
    // If a local header signature sits 30 bytes before a hit, the method lies 8 bytes into that
    // 30-byte header. Otherwise the hit is in a 46-byte central header, with the method 10 bytes
    // in. For example, a name at offset 100 in a local header puts the method byte at 78.
    const std::size_t method_at = archive.compare(pos - 30, 4, "PK\x03\x04") == 0 ? pos - 30 + 8 : pos - 46 + 10;
    archive[method_at] = 77;
  }
  fakes::write_bytes(dir / "pack.zip", archive);
  const auto result = extract_zip_safely(dir / "pack.zip", dir / "out");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message.starts_with("读取压缩包条目失败 ")) << result.error().message;
  // ok is written first. The unknown method is refused when the entry is read, before odd is
  // created.
  EXPECT_EQ(list_tree(dir / "out"), Tree{"ok"});
}

// Files are written on several threads; these archives hold enough entries to keep every writer
// busy, so a failure meets files before and after it still on their way.
constexpr int kManyEntries = 300;
// This is the index of the entry the midway cases break; 150 entries come before it.
constexpr int kFailingEntry = 150;

// Files spread over four folders by i % 4: entry 6 becomes d2/f6.txt, and the failing entry 150
// becomes d2/f150.txt.
std::string many_name(int i) { return "d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt"; }

std::vector<ZipItem> many_files() {
  std::vector<ZipItem> entries;
  for (int i = 0; i < kManyEntries; ++i) {
    // Sizes vary so files finish out of order; every fifth is deflated.
    std::string data = "entry " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 17) * 1500, 'x');
    entries.push_back({.name = many_name(i), .data = std::move(data),
                       .method = i % 5 == 0 ? ZipMethod::Deflate : ZipMethod::Stored});
  }
  return entries;
}

// The tree after the first `files` entries of many_files() were written.
Tree many_tree(int files) {
  Tree tree;
  // A folder appears once the first entries reach it. With files = 2, only d0/ and d1/ are listed.
  for (int d = 0; d < std::min(files, 4); ++d) tree.push_back("d" + std::to_string(d) + "/");
  for (int i = 0; i < files; ++i) tree.push_back(many_name(i));
  std::sort(tree.begin(), tree.end());
  return tree;
}

// Sums the uncompressed data sizes of entries [0, end), giving the totals that the byte-cap
// messages report.
std::uint64_t bytes_before(const std::vector<ZipItem>& entries, int end) {
  std::uint64_t total = 0;
  for (int i = 0; i < end; ++i) total += entries[static_cast<std::size_t>(i)].data.size();
  return total;
}

// Extracts pack.zip with writes past `limit` bytes into one file failing ("File too large").
Result<std::uint64_t> extract_with_file_size_limit(const ScopedTempDir& dir, const ExtractLimits& limits, rlim_t limit,
                                                   ZipDataReading reading) {
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  // Lowering the soft RLIMIT_FSIZE makes writes past it fail with EFBIG. SIGXFSZ is ignored first
  // because its default action ends the process. With RLIM_INFINITY, the min keeps the limit at
  // the hard maximum.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit during = before;
  during.rlim_cur = std::min(limit, before.rlim_max);
  setrlimit(RLIMIT_FSIZE, &during);
  auto result = internal::extract_zip(dir / "pack.zip", dir / "out", limits, reading);
  // The limit and the handler are restored right after extraction, before any expectation runs.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous_handler);
  return result;
}

TEST(ZipExtract, AFailureMidwayKeepsTheFilesBeforeItAndNoneAfter) {
  struct Case {
    std::string_view name;
    // Changes the archive (entry kFailingEntry or the one after) and may prepare the destination.
    std::function<void(std::vector<ZipItem>&, const ScopedTempDir&, ExtractLimits&)> arrange;
    std::function<std::string(const std::vector<ZipItem>&)> error;  // the message, or its start
    bool is_prefix = false;
    int files_kept = kFailingEntry;  // entries whose files are in place afterwards
    Tree also = {};                  // further paths in the destination
    rlim_t file_size_limit = RLIM_INFINITY;  // while extracting
  };
  // files_kept counts entries whose file stays in whole or in part. A CRC failure, the
  // written-bytes cap, a folder needed under a file and the late large write keep the failing
  // entry's file (151). An unsafe name, the declared-size cap and a link at the name keep 150. In
  // the folder row, entry 151 is replaced by d2/f150.txt/inner, so the original d3/f151.txt never
  // appears.
  const Case cases[] = {
      {"wrong CRC-32 keeps that file's bytes",
       [](auto& e, auto&, auto&) { e[kFailingEntry].crc = 1; },
       [](auto&) { return std::string("解压文件失败: Invalid checksum"); }, false, kFailingEntry + 1},
      {"unsafe name", [](auto& e, auto&, auto&) { e[kFailingEntry] = {.name = "../x", .data = "1"}; },
       [](auto&) { return std::string("Archive path is not safe: ../x"); }},
      {"declared size passing the cap",
       [](auto& e, auto&, auto& limits) { limits.max_total_bytes = bytes_before(e, kFailingEntry) + 5; },
       [](auto& e) {
         // Entry 150 holds 10 label bytes plus (150 % 17) × 1500 = 21000, far over the 5 bytes of
         // headroom. The message therefore reports the total through entry 150 against the cap.
         return fmt::format("Archive extracted size exceeds limit: {} > {}", bytes_before(e, kFailingEntry + 1),
                            bytes_before(e, kFailingEntry) + 5);
       }},
      {"bytes written passing the cap though the size declared is small",
       [](auto& e, auto&, auto& limits) {
         // The 8 MiB of zeros declare 10 bytes and pass the declared check with 1 MiB of headroom.
         // Writing then crosses the cap, so only the message's start is fixed.
         e[kFailingEntry] = {.name = many_name(kFailingEntry), .data = std::string(8u << 20, '\0'),
                             .method = ZipMethod::Deflate, .declared_size = 10};
         limits.max_total_bytes = bytes_before(e, kFailingEntry) + (1u << 20);
       },
       [](auto&) { return std::string("Archive extracted size exceeds limit: "); }, true, kFailingEntry + 1},
      {"existing link at a file's name",
       [](auto&, const ScopedTempDir& dir, auto&) {
         fs::create_directories(dir / "out/d2");
         fs::create_directories(dir / "outside");
         // The relative target resolves from out/d2 to outside/f. The link takes entry 150's path,
         // and list_tree shows it in "name -> target" form.
         fs::create_symlink("../../outside/f", dir / "out" / many_name(kFailingEntry));
       },
       [](auto&) { return std::string("创建文件失败: Too many levels of symbolic links"); }, false, kFailingEntry,
       {many_name(kFailingEntry) + " -> ../../outside/f"}},
      {"a later entry needing a folder where a file was just written",
       [](auto& e, auto&, auto&) { e[kFailingEntry + 1] = {.name = many_name(kFailingEntry) + "/inner", .data = "1"}; },
       [](auto&) { return std::string("创建目录失败: Not a directory"); }, false, kFailingEntry + 1},
      // Written last, the large file fails while the files after it are already written.
      {"a write failing late in a large file",
       [](auto& e, auto&, auto&) { e[kFailingEntry].data = std::string(6u << 20, 'y'); },
       [](auto&) { return std::string("解压文件失败: File too large"); }, false, kFailingEntry + 1, {}, 4u << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Four rounds alternate the two readings by round % 2, so each reading meets the failure twice
    // under whatever timing its writer threads take.
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(round);
      ScopedTempDir dir;
      auto entries = many_files();
      // The limits start from ExtractLimits' defaults, and arrange changes them only in the
      // byte-cap cases.
      ExtractLimits limits;
      // arrange runs before build_zip, so the archive bytes carry its changes to the entries.
      c.arrange(entries, dir, limits);
      fakes::write_bytes(dir / "pack.zip", build_zip(entries));
      const auto result =
          extract_with_file_size_limit(dir, limits, c.file_size_limit, kBothReadings[round % 2]);
      ASSERT_FALSE(result.has_value());
      const std::string expected = c.error(entries);
      if (c.is_prefix) {
        EXPECT_TRUE(result.error().message.starts_with(expected)) << result.error().message;
      } else {
        EXPECT_EQ(result.error().message, expected);
      }
      Tree tree = many_tree(c.files_kept);
      tree.insert(tree.end(), c.also.begin(), c.also.end());
      std::sort(tree.begin(), tree.end());
      // Equal trees also say that no temporary file was left behind.
      ASSERT_EQ(list_tree(dir / "out"), tree);
      // Contents are compared only for entries before 150. The failing entry's file, where kept,
      // may be cut short or hold bytes its checksum rejected.
      for (int i = 0; i < std::min(c.files_kept, kFailingEntry); ++i) {
        ASSERT_EQ(fakes::read_file(dir / "out" / many_name(i)), entries[static_cast<std::size_t>(i)].data) << i;
      }
      // outside exists only in the link case, and it must stay empty, showing no write went
      // through the link.
      if (fs::exists(dir / "outside")) { EXPECT_TRUE(fs::is_empty(dir / "outside")); }
    }
  }
}

TEST(ZipExtract, OfManyEntriesOfOneNameTheLastWins) {
  struct Case {
    std::string_view name;
    std::vector<std::size_t> sizes;  // of the entries named "same.txt", in archive order
  };
  std::vector<std::size_t> many_small(200);
  // Sizes run 1 through 200, one per same.txt entry.
  std::iota(many_small.begin(), many_small.end(), 1);
  const Case cases[] = {
      // The large entry takes longest to write, yet the small one after it wins.
      {"large then small", {3u << 20, 1}},
      {"small then large", {1, 3u << 20}},
      {"many small", many_small},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZipItem> entries;
    Tree tree{"same.txt"};
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      // Each same.txt takes a letter starting at 'a' by i % 26 and is followed by a distinct
      // other<i>. The last same.txt is therefore at entries.size() - 2.
      entries.push_back({.name = "same.txt", .data = std::string(c.sizes[i], static_cast<char>('a' + i % 26))});
      entries.push_back({.name = "other" + std::to_string(i), .data = std::to_string(i)});
      tree.push_back("other" + std::to_string(i));
    }
    std::sort(tree.begin(), tree.end());
    ScopedTempDir dir;
    const auto result = extract_pack_zip(dir, entries);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Every entry is a file, so the count equals entries.size().
    EXPECT_EQ(*result, entries.size());
    EXPECT_EQ(fakes::read_file(dir / "out/same.txt"), entries[entries.size() - 2].data);
    EXPECT_EQ(list_tree(dir / "out"), tree);
  }
}

TEST(ZipExtract, AnEntryLargerThanTheMemoryForPendingDataArrivesWhole) {
  std::string big(48u << 20, '\0');  // past what the writers may hold unwritten at once
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7 + i / 4093) & 0xff);
  std::vector<ZipItem> entries{{.name = "small-before", .data = "1"},
                               {.name = "big.bin", .data = big, .method = ZipMethod::Deflate},
                               {.name = "small-after", .data = "2"}};
  const std::string archive = build_zip(entries);
  for (const auto reading : kBothReadings) {
    ScopedTempDir dir;
    fakes::write_bytes(dir / "pack.zip", archive);
    const auto result = internal::extract_zip(dir / "pack.zip", dir / "out", kPackExtractLimits, reading);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, 3u);
    // Compared with == rather than EXPECT_EQ, so a mismatch does not print 48 MiB of bytes.
    EXPECT_TRUE(fakes::read_file(dir / "out/big.bin") == big);
    EXPECT_EQ(list_tree(dir / "out"), (Tree{"big.bin", "small-after", "small-before"}));
  }
}

// Every path below `root` with the content of each file.
std::vector<std::pair<std::string, std::string>> tree_with_contents(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> out;
  // A missing folder becomes a marker row, so comparing two results tells "not created" apart from
  // "empty".
  if (!fs::exists(root)) return {{"(no folder)", ""}};
  for (const auto& path : list_tree(root)) {
    // Links appear as "name -> target" and folders end in a slash. Only the remaining paths are
    // read as files.
    const bool is_file = !path.ends_with("/") && path.find(" -> ") == std::string::npos;
    out.emplace_back(path, is_file ? fakes::read_file(root / path) : "");
  }
  return out;
}

bool is_read_straight(const fs::path& archive) {
  const std::string bytes = fakes::read_file(archive);
  const auto read = [&](unsigned char* out, std::size_t size, std::uint64_t offset) {
    // The offset is checked first, so bytes.size() - offset cannot wrap, and the size test cannot
    // overflow as offset + size could. Any range reaching past the end is refused.
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    std::copy_n(bytes.data() + offset, size, out);
    return true;
  };
  // The archive is plain when read_zip_layout's result yields entries in data order.
  return internal::plain_entries_in_data_order(internal::read_zip_layout(read, bytes.size())).has_value();
}

// Plain archives are read by the writers straight from the file, all others by the general
// reader; both ways give the same files and the same failures.
TEST(ZipExtract, ReadingStraightFromTheFileMatchesTheGeneralReader) {
  struct Case {
    std::string_view name;
    std::vector<ZipItem> entries;
    ZipShape shape = {};
    bool is_plain = true;
    // Where the two readers word a broken entry's reason differently, only "解压文件失败: "
    // is compared (the general reader's texts vary with its version).
    bool same_message = true;
    std::string_view failure = {};  // the text both readings fail with, where the row names it
  };
  std::string text;
  // Lines are appended until the text passes 300000 bytes.
  for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i % 977) + " of some text\n";
  std::string noise(70000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const auto deflated = [](std::string name, std::string data) {
    return ZipItem{.name = std::move(name), .data = std::move(data), .method = ZipMethod::Deflate};
  };
  const ZipItem first{.name = "first.txt", .data = "before"};
  const std::string half_stream = [&] {
    const std::string whole = fakes::build_zip({deflated("x", text)});
    // The offset 31 lies just past a 30-byte local header and the one-byte name x, assuming no
    // extra field follows. The slice is then the first 200 bytes of the deflate stream, ending
    // before the stream does.
    return whole.substr(31, 200);  // deflate bytes from the middle of the stream's start
  }();
  // Fields after entries are set by position: shape, is_plain, same_message, then failure. The
  // cut-short and size-mismatch rows set same_message to false, so only the shared prefix of their
  // messages is compared.
  const Case cases[] = {
      {"files and folders, stored and deflated",
       {{.name = "a/"}, deflated("a/b.txt", text), {.name = "c.bin", .data = noise}, deflated("a/d/e.txt", "e"),
        {.name = "empty.txt"}, deflated("empty-deflated.txt", "")}},
      {"directory listed in another order than the data, one name twice",
       {{.name = "x.txt", .data = "first"}, {.name = "y.txt", .data = "y"}, deflated("x.txt", "second")},
       {.central_reversed = true}},
      {"sizes in data descriptors",
       {{.name = "d.bin", .data = noise, .data_descriptor = true},
        {.name = "d.txt", .data = text, .method = ZipMethod::Deflate, .data_descriptor = true}}},
      {"names in GBK and in UTF-8",
       {{.name = "\xD6\xD0\xCE\xC4/\xB2\xE2.txt", .data = "1"},
        {.name = "中文/模组.jar", .data = "2", .utf8_flag = true}}},
      // Two entries, two files: the general reader would fold the second name into the first.
      {"a name stored composed and its decomposed twin",
       {{.name = "caf\xc3\xa9.txt", .data = "composed", .utf8_flag = true},
        {.name = "cafe\xcc\x81.txt", .data = "decomposed", .utf8_flag = true}}},
      {"wrong CRC-32", {first, {.name = "bad.txt", .data = text, .method = ZipMethod::Deflate, .crc = 7}}},
      {"broken deflate data",
       {first, {.name = "bad.txt", .data = text, .method = ZipMethod::Deflate, .packed = std::string(64, '\xff')}}},
      {"deflate stream cut short",
       {first, {.name = "bad.txt", .data = text, .method = ZipMethod::Deflate, .packed = half_stream}}, {}, true,
       false},
      {"more data than declared",
       {first, {.name = "bad.txt", .data = text, .method = ZipMethod::Deflate, .declared_size = 1000}}, {}, true,
       false},
      {"less data than declared",
       {first, {.name = "bad.txt", .data = "short", .method = ZipMethod::Deflate, .declared_size = 9000}}, {},
       true, false},
      {"harmless extra fields",
       {{.name = "t.txt", .data = "1", .extra = std::string("UT\x05\x00\x01\x00\x00\x00\x00\xfe\xca\x00\x00", 13)}}},
      // Archives the general reader takes.
      {"invalid UTF-8 under the UTF-8 flag", {first, {.name = "bad\xff.txt", .data = "1", .utf8_flag = true}}, {},
       false},
      {"backslashes in a name", {{.name = "dir\\file.txt", .data = "1"}}, {}, false},
      {"a link entry", {first, {.name = "link", .data = "first.txt", .unix_mode = 0120777}}, {}, false},
      {"folder attribute on a name without a slash", {{.name = "dir", .dos_attributes = 0x10}, first}, {}, false},
      {"folder mode on a name without a slash", {{.name = "dir", .unix_mode = 040755}, first}, {}, false},
      {"encrypted entry", {first, {.name = "secret", .data = "x", .encrypted_flag = true}}, {}, false},
      {"bzip2 entry", {first, {.name = "b.txt", .data = text, .method = ZipMethod::Bzip2}}, {}, false},
      {"stored entry of two sizes", {first, {.name = "s.txt", .data = text, .declared_size = 10}}, {}, false},
      {"Unicode name in an extra field", {{.name = "old.txt", .data = "1", .unicode_path = "new.txt"}}, {}, false},
      {"extra field longer than its room",
       {first, {.name = "x", .data = "1", .extra = std::string("\xfe\xca\x09\x00", 4)}}, {}, false},
      {"empty time field", {first, {.name = "x", .data = "1", .extra = std::string("UT\x00\x00", 4)}}, {}, false},
      {"extra bytes too few for a field", {first, {.name = "x", .data = "1", .extra = "\x01\x02"}}, {}, false},
      {"deflated entry of no data that declares a size",
       {first, {.name = "s.txt", .data = text, .method = ZipMethod::Deflate, .packed = ""}}, {}, false},
      {"deflated entry of no data", {first, {.name = "e.txt", .method = ZipMethod::Deflate, .packed = ""}}, {},
       false},
      // The general reader ends an entry of no data unchecked; the directory's CRC-32 still counts.
      {"empty entry with a CRC-32", {first, {.name = "e.txt", .crc = 0x1234abcd}, {.name = "after.txt", .data = "a"}},
       {}, true, true, "解压文件失败: Invalid checksum"},
      {"empty entry with a CRC-32 after a right one of its name, listed in another order",
       {first, {.name = "e.txt"}, {.name = "mid.txt", .data = "m"}, {.name = "e.txt", .crc = 0x1234abcd},
        {.name = "after.txt", .data = "a"}},
       {.central_reversed = true}, true, true, "解压文件失败: Invalid checksum"},
      {"empty entry with a CRC-32 where the general reader takes the archive",
       {first, {.name = "e.txt", .crc = 0x1234abcd}, {.name = "dir\\after.txt", .data = "a"}}, {}, false, true,
       "解压文件失败: Invalid checksum"},
      {"bytes before the archive", {first, deflated("b.txt", text)}, {.before = "#!/bin/sh\nexit 0\n"}, false},
      // Its end record is the file's first byte, where the general reader's own search never looks.
      {"empty archive", {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    fakes::write_bytes(dir / "pack.zip", build_zip(c.entries, c.shape));
    // Confirms each row takes the path it is meant to test, so a plain row really exercises the
    // straight reading.
    EXPECT_EQ(is_read_straight(dir / "pack.zip"), c.is_plain);
    const auto straight =
        internal::extract_zip(dir / "pack.zip", dir / "straight", kPackExtractLimits, ZipDataReading::OnEveryCore);
    const auto general = internal::extract_zip(dir / "pack.zip", dir / "general", kPackExtractLimits,
                                               ZipDataReading::GeneralReaderOnly);
    // On a mismatch, the streamed text is the message of whichever reading failed.
    ASSERT_EQ(straight.has_value(), general.has_value())
        << (straight ? general.error().message : straight.error().message);
    if (!c.failure.empty()) {
      ASSERT_FALSE(straight) << "it should fail with " << c.failure;
      EXPECT_EQ(straight.error().message, c.failure);
      EXPECT_EQ(general.error().message, c.failure);
    }
    if (straight) {
      // Both readings must count the same files written.
      EXPECT_EQ(*straight, *general);
    } else if (c.same_message) {
      EXPECT_EQ(straight.error().message, general.error().message);
    } else {
      EXPECT_TRUE(straight.error().message.starts_with("解压文件失败: ")) << straight.error().message;
      EXPECT_TRUE(general.error().message.starts_with("解压文件失败: ")) << general.error().message;
    }
    // Whatever the outcome, both destinations must match path by path and byte by byte, including
    // files kept from before a failure.
    EXPECT_EQ(tree_with_contents(dir / "straight"), tree_with_contents(dir / "general"));
  }
}

}  // namespace
}  // namespace vornic::core
