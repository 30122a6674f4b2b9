/*
 * Tests ZipDirectory, which opens a ZIP, lists its entries with their directory, encryption and
 * damage details, and reads one entry by index. open returns an error only when the file itself
 * cannot be opened. For any archive it will not handle, including one that is not a ZIP, it
 * succeeds with an empty optional and leaves the archive to the general reader. The tests check
 * that it declines wherever its reading could differ from that reader's, and that reading one
 * entry gives the same results and error texts as the general reader's checks.
 */
#include "vornic-core/archive/zip_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::core {
namespace {

using fakes::build_zip;
using fakes::ScopedTempDir;
using fakes::ZipItem;
using fakes::ZipMethod;
using fakes::ZipShape;

// Builds the archive with the given shape and opens it, recording a non-fatal failure if opening
// errs. It returns nullopt both on that error and when the archive is declined, so callers ASSERT
// on the result.
std::optional<ZipDirectory> open_built(const ScopedTempDir& dir, const std::vector<ZipItem>& items, const ZipShape& shape = {}) {
  const auto path = dir / "a.zip";
  fakes::write_bytes(path, build_zip(items, shape));
  auto opened = ZipDirectory::open(path);
  EXPECT_TRUE(opened) << opened.error();
  return opened ? std::move(*opened) : std::nullopt;
}

TEST(ZipDirectory, ListsTheEntriesInDataOrderAndSaysWhichCannotBeRead) {
  ScopedTempDir dir;
  // The directory lists them last to first; the general reader takes them in data order.
  auto directory = open_built(dir,
                              {{.name = "a/"},
                               {.name = "b.txt", .data = "bee", .method = ZipMethod::Deflate},
                               {.name = "c.txt", .data = "sea", .encrypted_flag = true},
                               {.name = "d.txt", .data = "dee", .damaged_local_header = true},
                               {.name = "\xD6\xD0\xCE\xC4.txt", .data = "gbk"}},
                              {.central_reversed = true});
  ASSERT_TRUE(directory);
  struct Row {
    std::string name;
    bool is_directory, is_encrypted;
    std::string damage;
  };
  // Encryption is only flagged and is not damage. A damaged local header shows up as a damage text
  // on its row instead of failing open. The unflagged name comes back as the UTF-8 text in its
  // row.
  const std::vector<Row> expected = {{"a/", true, false, ""},
                                     {"b.txt", false, false, ""},
                                     {"c.txt", false, true, ""},
                                     {"d.txt", false, false, "Damaged Zip archive"},
                                     {"中文.txt", false, false, ""}};
  const auto& entries = directory->entries();
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].is_directory, expected[i].is_directory);
    EXPECT_EQ(entries[i].is_encrypted, expected[i].is_encrypted);
    EXPECT_EQ(entries[i].damage, expected[i].damage);
  }
  using Read = tl::expected<std::string, std::string>;
  // Indexes are positions in data order: 1 is b.txt, 3 is d.txt, whose read fails with the same
  // text as its damage field, and 4 is the renamed entry.
  EXPECT_EQ(directory->read(1), Read("bee"));
  EXPECT_EQ(directory->read(3), Read(tl::unexpected(std::string("Damaged Zip archive"))));
  EXPECT_EQ(directory->read(4), Read("gbk"));
}

// Where this reading could differ from the general reader's, the archive is left to that reader.
TEST(ZipDirectory, LeavesUnusualArchivesToTheGeneralReader) {
  // Every case here opens without error but yields an empty optional. In the last case, the
  // 22-byte fixed part of the end record plus a comment of 16 KiB - 22 bytes puts the record's
  // start exactly 16 KiB before the end of the file.
  struct Case {
    const char* name;
    std::vector<ZipItem> items;
    ZipShape shape{};
  } cases[] = {
      {"a bzip2 entry", {{.name = "a", .data = "x", .method = ZipMethod::Bzip2}}},
      {"a backslash in a name", {{.name = "a\\b", .data = "x"}}},
      {"a NUL in a name", {{.name = std::string("a\0b", 3), .data = "x"}}},
      {"a name from an extra field", {{.name = "a", .data = "x", .unicode_path = "b"}}},
      {"a damaged entry named by an extra field",
       {{.name = "a", .data = "x", .unicode_path = "b", .damaged_local_header = true}}},
      {"a link", {{.name = "a", .data = "b", .unix_mode = 0120777}}},
      {"an invalid name flagged UTF-8", {{.name = "\xFF", .data = "x", .utf8_flag = true}}},
      {"data before the archive", {{.name = "a", .data = "x"}}, {.before = "stub"}},
      // The general reader takes a saturated local value for a real one, which differs.
      {"a saturated local CRC-32", {{.name = "a", .data = "x", .local_crc = 0xFFFFFFFF}}},
      {"a saturated local compressed size without ZIP64",
       {{.name = "a", .data = "x", .local_packed_size = 0xFFFFFFFF}}},
      // The general reader looks for the end record only in the last 16 KiB, short of its start.
      {"an end record exactly 16 KiB from the end",
       {{.name = "a", .data = "x"}},
       {.comment = std::string(16 * 1024 - 22, 'c')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    fakes::write_bytes(dir / "a.zip", build_zip(c.items, c.shape));
    auto opened = ZipDirectory::open(dir / "a.zip");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_FALSE(*opened);
  }
  // Plain text is declined, not refused, while a missing file is an error carrying the system's
  // message.
  ScopedTempDir dir;
  fakes::write_bytes(dir / "a.zip", "plain text");
  auto text = ZipDirectory::open(dir / "a.zip");
  ASSERT_TRUE(text);
  EXPECT_FALSE(*text);
  auto missing = ZipDirectory::open(dir / "missing.zip");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// One entry is read alone, and checked as the general reader checks it.
TEST(ZipDirectory, ReadsOneEntryWithTheGeneralReadersChecks) {
  // The text is 15 bytes, the "read 15" in the shorter-than-declared message.
  const std::string text = "a line of text\n";
  struct Case {
    const char* name;
    ZipItem item;
    tl::expected<std::string, std::string> expected;
  } cases[] = {
      {"stored", {.name = "e", .data = text}, text},
      {"deflated", {.name = "e", .data = text, .method = ZipMethod::Deflate}, text},
      {"sizes in a data descriptor", {.name = "e", .data = text, .method = ZipMethod::Deflate, .data_descriptor = true},
       text},
      {"empty", {.name = "e"}, std::string()},
      {"empty with a CRC-32", {.name = "e", .crc = 0x1234abcd}, tl::unexpected(std::string("Invalid checksum"))},
      {"a wrong CRC-32", {.name = "e", .data = text, .method = ZipMethod::Deflate, .crc = 1},
       tl::unexpected(std::string("Invalid checksum"))},
      {"shorter than declared", {.name = "e", .data = text, .method = ZipMethod::Deflate, .declared_size = 99},
       tl::unexpected(std::string("ZIP uncompressed data is wrong size (read 15, expected 99)"))},
      // Stopped at the declared size: a small entry cannot fill memory.
      {"longer than declared", {.name = "e", .data = text, .method = ZipMethod::Deflate, .declared_size = 4},
       tl::unexpected(std::string("ZIP uncompressed data is wrong size (read more than 4, expected 4)"))},
      {"not deflate data", {.name = "e", .data = text, .method = ZipMethod::Deflate, .packed = "\xFF\xFF\xFF\xFF"},
       tl::unexpected(std::string("ZIP decompression failed (-3)"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    // Damaged and undecodable neighbours cost nothing: only the entry's own data is read.
    auto directory = open_built(dir, {{.name = "before", .data = "x", .damaged_local_header = true},
                                      c.item,
                                      {.name = "after", .method = ZipMethod::Deflate, .packed = "\xFF\xFF"}});
    ASSERT_TRUE(directory);
    // The tested entry sits at index 1, between a damaged neighbour and an undecodable one.
    ASSERT_EQ(directory->entries().size(), 3u);
    EXPECT_EQ(directory->read(1), c.expected);
  }
}

}  // namespace
}  // namespace vornic::core
