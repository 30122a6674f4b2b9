#include "vornic-core/archive/archive_reader.h"

#include <locale.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::core {
namespace {

namespace fs = std::filesystem;
using fakes::ZipMethod;
using namespace std::string_literals;

// One line per step of reading the whole archive: "{type} {name} {size or -}{, encrypted}{ -> link
// target}: {data}" for each entry, "error: {text}" where next() or read() fails (reading stops at a failed next()).
std::vector<std::string> walk(ArchiveReader& reader) {
  std::vector<std::string> lines;
  for (;;) {
    auto entry = reader.next();
    if (!entry) {
      lines.push_back("error: " + entry.error());
      return lines;
    }
    if (!*entry) return lines;
    const ArchiveEntry& e = **entry;
    constexpr const char* kTypes[] = {"file", "dir", "link", "other"};
    std::string line = std::string(kTypes[static_cast<int>(e.type)]) + " " + e.name + " " +
                       (e.declared_size ? std::to_string(*e.declared_size) : "-") + (e.is_encrypted ? ", encrypted" : "") +
                       (e.link_target.empty() ? "" : " -> " + e.link_target);
    if (e.is_encrypted) {
      lines.push_back(line);
      continue;
    }
    std::string data;
    auto failed = reader.read([&](std::span<const std::byte> block) {
      data.append(reinterpret_cast<const char*>(block.data()), block.size());
      return true;
    });
    lines.push_back(failed ? line + ": error: " + *failed : line + ": " + data);
  }
}

// The name rule decides every name; a refusal ends the walk with its text.
tl::expected<std::string, std::string> shouting(std::string_view stored) {
  if (stored.starts_with("refused")) return tl::unexpected("refused name: " + std::string(stored));
  std::string out(stored);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

TEST(ArchiveReader, WalksEntriesThroughTheCallersNameRule) {
  struct Case {
    std::string_view name;
    std::vector<fakes::ZipItem> items;
    EntryNameRule rule;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"types, sizes and data",
       {{.name = "a.txt", .data = "alpha", .method = ZipMethod::Deflate},
        {.name = "dir/", .data = ""},
        {.name = "ln", .data = "a.txt", .unix_mode = 0120777},
        {.name = "e", .data = "x", .encrypted_flag = true}},
       entry_name_as_stored,
       {"file a.txt 5: alpha", "dir dir/ 0: ", "link ln 0 -> a.txt: ", "file e 1, encrypted"}},
      {"names as stored whatever the process locale",
       {{.name = "\xd6\xd0", .data = "gbk"}, {.name = "\xc3\xa9", .data = "flagged", .utf8_flag = true}},
       entry_name_as_stored,
       {"file \xd6\xd0 3: gbk", "file \xc3\xa9 7: flagged"}},
      {"the rule's names and its refusal",
       {{.name = "one", .data = "1"}, {.name = "refused/two", .data = "2"}, {.name = "three", .data = "3"}},
       shouting,
       {"file ONE 1: 1", "error: refused name: refused/two"}},
      {"a wrong CRC-32 in the reader's own words, the next entry still read",
       {{.name = "bad", .data = "abc", .method = ZipMethod::Deflate, .crc = 1}, {.name = "good", .data = "g"}},
       entry_name_as_stored,
       {"file bad 3: error: ZIP bad CRC: 0x352441c2 should be 0x1", "file good 1: g"}},
      // The reader itself ends an entry of no data at once; the directory says what it should hold.
      {"entries of no data checked against the directory",
       {{.name = "e", .crc = 0x1234abcd},
        {.name = "s", .data = "abc", .method = ZipMethod::Deflate, .packed = ""},
        {.name = "ok"},
        {.name = "good", .data = "g"}},
       entry_name_as_stored,
       {"file e 0: error: Invalid checksum", "file s 3: error: ZIP uncompressed data is wrong size (read 0, expected 3)",
        "file ok 0: ", "file good 1: g"}},
      // The reader would hand "n" for the first and fold the second and third into one name.
      {"a NUL and a decomposed name reach the rule as stored",
       {{.name = "n\0ul.jar"s, .data = "a"},
        {.name = "caf\xc3\xa9", .data = "nfc", .utf8_flag = true},
        {.name = "cafe\xcc\x81", .data = "nfd", .utf8_flag = true},
        {.name = "cafe\xcc\x81", .data = "unflagged"},
        {.name = "cafe\xcc\x81\\x", .data = "slashed", .utf8_flag = true}},
       entry_name_as_stored,
       {"file n\0ul.jar 1: a"s, "file caf\xc3\xa9 3: nfc", "file cafe\xcc\x81 3: nfd", "file cafe\xcc\x81 9: unflagged",
        "file cafe\xcc\x81/x 7: slashed"}},
      // The reader turns the backslashes of a name without a slash into slashes, where the name
      // reads in the locale (not the GBK one, whose second byte is a backslash).
      {"backslashes as the reader turns them",
       {{.name = "a\\b", .data = "1"}, {.name = "a/b\\c", .data = "2"}, {.name = "\x81\x5c.txt", .data = "3"}},
       entry_name_as_stored,
       {"file a/b 1: 1", "file a/b\\c 1: 2", "file \x81\x5c.txt 1: 3"}},
      {"a damaged local header ends the walk",
       {{.name = "a", .data = "1"}, {.name = "b", .data = "2", .damaged_local_header = true}},
       entry_name_as_stored,
       {"file a 1: 1", "error: Damaged Zip archive"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir dir;
    fakes::write_bytes(dir / "a.zip", fakes::build_zip(c.items));
    auto reader = ArchiveReader::open_zip(dir / "a.zip", c.rule);
    ASSERT_TRUE(reader) << reader.error().detail;
    EXPECT_EQ(walk(*reader), c.lines);
  }
}

TEST(ArchiveReader, ANulInEitherStoredNameReachesTheRule) {
  // The name is stored twice, in the entry's local header (where the reader takes it from) and in
  // the central directory; the rule gets the one holding the NUL, never the shorter name before it.
  for (const auto& [name, bytes] : fakes::zips_with_a_nul_in_a_name()) {
    SCOPED_TRACE(name);
    fakes::ScopedTempDir dir;
    fakes::write_bytes(dir / "a.zip", bytes);
    auto reader = ArchiveReader::open_zip(dir / "a.zip", entry_name_as_stored);
    ASSERT_TRUE(reader) << reader.error().detail;
    EXPECT_EQ(walk(*reader), (std::vector<std::string>{"file first.txt 1: f", "file a\0\0\0b.txt 1: 1"s}));
  }
}

TEST(ArchiveReader, OpeningFailuresNameTheirStage) {
  fakes::ScopedTempDir dir;
  fakes::write_bytes(dir / "text.zip", "not an archive");
  auto missing = ArchiveReader::open_zip(dir / "absent.zip", entry_name_as_stored);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().stage, ArchiveReader::Stage::OpenFile);
  EXPECT_EQ(missing.error().detail, "No such file or directory");
  auto text = ArchiveReader::open_zip(dir / "text.zip", entry_name_as_stored);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().stage, ArchiveReader::Stage::ReadArchive);
  EXPECT_FALSE(text.error().detail.empty());
}

TEST(ArchiveReader, ATakerThatStopsLeavesTheRestForTheNextEntry) {
  fakes::ScopedTempDir dir;
  fakes::write_bytes(dir / "a.zip", fakes::build_zip({{.name = "big", .data = std::string(300000, 'b'), .method = ZipMethod::Deflate},
                                                    {.name = "after", .data = "after"}}));
  auto reader = ArchiveReader::open_zip(dir / "a.zip", entry_name_as_stored);
  ASSERT_TRUE(reader);
  ASSERT_TRUE(reader->next());
  std::size_t calls = 0;
  EXPECT_EQ(reader->read([&](std::span<const std::byte>) { return ++calls < 1; }), std::nullopt);
  EXPECT_EQ(calls, 1u);
  std::vector<std::string> rest = walk(*reader);
  EXPECT_EQ(rest, std::vector<std::string>{"file after 5: after"});
}

// Readers on many threads at once, each thread under a locale of its own, "C" (where the reader
// would drop a name flagged UTF-8): every name arrives as stored, and each thread has its own
// locale back after every walk.
TEST(ArchiveReaderRaces, NamesOnManyThreadsAtOnceAndEachThreadKeepsItsLocale) {
  fakes::ScopedTempDir dir;
  fakes::write_bytes(dir / "a.zip", fakes::build_zip({{.name = "\xd6\xd0", .data = "gbk"},
                                                    {.name = "\xc3\xa9", .data = "flagged", .utf8_flag = true}}));
  const std::vector<std::string> expected = {"file \xd6\xd0 3: gbk", "file \xc3\xa9 7: flagged"};
  constexpr int kThreads = 8;
  constexpr int kWalks = 40;
  std::vector<std::vector<std::string>> faults(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        locale_t own = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        uselocale(own);
        for (int i = 0; i < kWalks && faults[t].empty(); ++i) {
          auto reader = ArchiveReader::open_zip(dir / "a.zip", entry_name_as_stored);
          if (!reader) {
            faults[t].push_back("open: " + reader.error().detail);
            continue;
          }
          const std::vector<std::string> lines = walk(*reader);
          if (lines != expected) faults[t].insert(faults[t].end(), lines.begin(), lines.end());
          if (uselocale(static_cast<locale_t>(nullptr)) != own) faults[t].push_back("the thread's locale was not restored");
        }
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(own);
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], std::vector<std::string>{}) << "thread " << t;
}

}  // namespace
}  // namespace vornic::core
