/*
 * Drives extract_jre_archive over ZIP and gzip-compressed tar archives built in memory, then
 * checks both the result and what lands on disk. The tests cover how entry names are cleaned,
 * which file modes and links survive from each format, that nothing is written through a symbolic
 * link, and how limits and bad input fail. For each failure they check the message and which files
 * are left behind. Every failure message checked here begins "ZIP extraction failed: ", whatever
 * the format.
 */
#include "vornic-core/archive/runtime_extract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::core {
namespace {

namespace fs = std::filesystem;
using fakes::as_byte_span;
using fakes::build_tar_gz;
using fakes::build_zip;
using fakes::list_tree;
using fakes::mode_of;
using fakes::TarItem;
using fakes::ScopedTempDir;
using fakes::ZipItem;
using fakes::ZipMethod;
using Tree = std::vector<std::string>;
using Kind = TarItem::Kind;

// The limits default to kRuntimeExtractLimits, so only the failure table passes its own. The
// archive string is handed over as bytes, never written to a file.
Result<void> extract_runtime(const ScopedTempDir& dir, const std::string& archive,
                             const ExtractLimits& limits = kRuntimeExtractLimits) {
  // The destination must already exist, because extraction into a missing folder fails at once.
  fs::create_directories(dir / "jre");
  return extract_jre_archive(as_byte_span(archive), dir / "jre", limits);
}

// Each tested entry comes second, after a plain file named first. The tree check therefore also
// shows that an error on the second entry leaves the first one written.
TEST(RuntimeExtract, ZipEntryNameCases) {
  struct Case {
    std::string_view name;
    ZipItem entry;
    Tree tree;          // the destination afterwards, besides "first"
    std::string error;  // empty on success
  };
  // A directory whose pieces all vanish is simply skipped, while a file whose pieces all vanish
  // fails. A declared size of 2147483649 is one byte over the 2147483648 cap and is refused from
  // the declaration alone.
  const Case cases[] = {
      {"parents vanish", {.name = "../../bin/java.exe", .data = "1"}, {"bin/", "bin/java.exe"}, ""},
      {"absolute name lands inside", {.name = "/etc/x", .data = "1"}, {"etc/", "etc/x"}, ""},
      {"drive colon removed", {.name = "C:/x", .data = "1"}, {"C/", "C/x"}, ""},
      {"backslashes split", {.name = "a\\b", .data = "1"}, {"a/", "a/b"}, ""},
      // The reader turns backslashes into slashes in names from DOS and Windows archivers.
      {"trailing backslash reads as a directory", {.name = "a\\", .data = "1"}, {"a/"}, ""},
      {"reserved and odd pieces vanish", {.name = "lib./con.txt/AUX/x?y*.so ", .data = "1"}, {"lib/", "lib/xy.so"}, ""},
      {"directory that cleans to nothing", {.name = "../"}, {}, ""},
      {"UTF-8 name with the flag", {.name = "中文/a", .data = "1", .utf8_flag = true}, {"中文/", "中文/a"}, ""},
      {"file that cleans to nothing", {.name = "..", .data = "1"}, {},
       "ZIP extraction failed: TAR error: Is a directory"},
      {"name not readable as UTF-8", {.name = "\xD6\xD0.txt", .data = "1"}, {},
       "ZIP extraction failed: ZIP error: attempted to convert non-UTF8 bytes to a string/str"},
      {"declared size above the cap", {.name = "big", .data = "1", .declared_size = 2147483649u}, {},
       "ZIP extraction failed: File too large: 2147483649 bytes (max: 2147483648)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    const auto result = extract_runtime(dir, build_zip({{.name = "first", .data = "f"}, c.entry}));
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, c.error);
    }
    // The expected tree gains "first" and is sorted, so the table can list paths in any order;
    // directories end in a slash.
    Tree expected = c.tree;
    expected.push_back("first");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_tree(dir / "jre"), expected);
  }
}

// Mode 0104755 is a setuid executable file and 0120777 a symbolic link. Neither survives from a
// ZIP: the mask 07111 covers the execute bits and the setuid, setgid and sticky bits, and all must
// be clear.
TEST(RuntimeExtract, ZipTakesBytesOnly) {
  ScopedTempDir dir;
  const auto result = extract_runtime(dir, build_zip({
      {.name = "bin/java", .data = "#!/bin/sh\n", .method = ZipMethod::Deflate, .unix_mode = 0104755},
      {.name = "lib/link", .data = "../../../etc/passwd", .unix_mode = 0120777},
  }));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(fakes::read_file(dir / "jre/bin/java"), "#!/bin/sh\n");
  EXPECT_EQ(mode_of(dir / "jre/bin/java") & 07111, 0u) << "no permission is taken from a ZIP";
  EXPECT_FALSE(fs::is_symlink(dir / "jre/lib/link"));
  // The link entry becomes a plain file whose content is the link text.
  EXPECT_EQ(fakes::read_file(dir / "jre/lib/link"), "../../../etc/passwd");
}

// Unlike ZIP, tar keeps execute bits and writes symbolic links whose target, resolved lexically
// from the link's folder, stays inside the destination. Escaping links and the FIFO are skipped
// without failing the extraction.
TEST(RuntimeExtract, TarGzKeepsExecBitsAndInsideLinksOnly) {
  ScopedTempDir dir;
  const auto result = extract_runtime(dir, build_tar_gz({
      {.name = "jdk/", .kind = Kind::Directory, .mode = 0755},
      {.name = "jdk/bin/java", .data = "#!/bin/sh\n", .mode = 04755},
      {.name = "jdk/lib/server/libjvm.so", .data = "elf", .mode = 0600},
      {.name = "jdk/lib/libjvm.so", .kind = Kind::Symlink, .link = "server/libjvm.so"},
      {.name = "jdk/legal/base/LICENSE", .kind = Kind::Symlink, .link = "../../lib/./x/../server/libjvm.so"},
      {.name = "jdk/lib/copy.so", .kind = Kind::Hardlink, .link = "jdk/lib/server/libjvm.so"},
      {.name = "jdk/up", .kind = Kind::Symlink, .link = "."},
      {.name = "jdk/escape-absolute", .kind = Kind::Symlink, .link = "/etc/passwd"},
      {.name = "jdk/escape-relative", .kind = Kind::Symlink, .link = "../../outside"},
      // Climbing after a link would leave through it; the link is written resolved lexically.
      {.name = "jdk/through-link", .kind = Kind::Symlink, .link = "up/../../jdk/bin/java"},
      {.name = "jdk/pipe", .kind = Kind::Fifo},
  }));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // Link texts come out normalised. For through-link in jdk, "up/.." cancels lexically, the next
  // ".." reaches the destination root, and "jdk/bin/java" then lies at "bin/java" relative to jdk.
  EXPECT_EQ(list_tree(dir / "jre"),
            (Tree{"jdk/", "jdk/bin/", "jdk/bin/java", "jdk/legal/", "jdk/legal/base/",
                  "jdk/legal/base/LICENSE -> ../../lib/server/libjvm.so", "jdk/lib/", "jdk/lib/copy.so",
                  "jdk/lib/libjvm.so -> server/libjvm.so", "jdk/lib/server/", "jdk/lib/server/libjvm.so",
                  "jdk/through-link -> bin/java", "jdk/up -> ."}));
  // Modes are reduced to 0755 or 0644: 04755 loses setuid, and even 0600 comes out as 0644.
  EXPECT_EQ(mode_of(dir / "jre/jdk/bin/java"), 0755u) << "exec bit kept, setuid dropped";
  EXPECT_EQ(mode_of(dir / "jre/jdk/lib/server/libjvm.so"), 0644u);
  // The hard link to a regular file is written as a separate file with the same content.
  EXPECT_EQ(fakes::read_file(dir / "jre/jdk/lib/copy.so"), "elf");
}

// A hard link to a link is a second link with the same text, which at another depth leads
// elsewhere: it is judged where it lands, as a link entry would be.
TEST(RuntimeExtract, HardLinkToALinkIsJudgedWhereItLands) {
  struct Case {
    std::string_view name;
    std::vector<TarItem> entries;
    Tree tree;
  };
  // Worked depths. "up" sits nine folders deep, so nine ".." reach the destination root; the same
  // text at jdk/etc climbs eight levels above it and is dropped. "../bin/java" at jdk/lib/x lands
  // on jdk/lib/bin/java, which is inside, so it is kept even though nothing is there. ".." at the
  // top leaves the destination and is dropped.
  const Case cases[] = {
      {"deep link climbing to the root, linked near the top",
       {{.name = "jdk/a/b/c/d/e/f/g/h/up", .kind = Kind::Symlink, .link = "../../../../../../../../../etc"},
        {.name = "jdk/etc", .kind = Kind::Hardlink, .link = "jdk/a/b/c/d/e/f/g/h/up"}},
       {"jdk/", "jdk/a/", "jdk/a/b/", "jdk/a/b/c/", "jdk/a/b/c/d/", "jdk/a/b/c/d/e/", "jdk/a/b/c/d/e/f/",
        "jdk/a/b/c/d/e/f/g/", "jdk/a/b/c/d/e/f/g/h/", "jdk/a/b/c/d/e/f/g/h/up -> ../../../../../../../../../etc"}},
      {"link at the top, linked deeper, where its text stays inside",
       {{.name = "jdk/bin/java", .data = "j"},
        {.name = "jdk/lib/java", .kind = Kind::Symlink, .link = "../bin/java"},
        {.name = "jdk/lib/x/java", .kind = Kind::Hardlink, .link = "jdk/lib/java"}},
       {"jdk/", "jdk/bin/", "jdk/bin/java", "jdk/lib/", "jdk/lib/java -> ../bin/java", "jdk/lib/x/",
        "jdk/lib/x/java -> ../bin/java"}},
      {"link to the folder above, linked at the top",
       {{.name = "jdk/lib/parent", .kind = Kind::Symlink, .link = ".."},
        {.name = "top", .kind = Kind::Hardlink, .link = "jdk/lib/parent"}},
       {"jdk/", "jdk/lib/", "jdk/lib/parent -> .."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    const auto result = extract_runtime(dir, build_tar_gz(c.entries));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(list_tree(dir / "jre"), c.tree);
  }
}

// Each case starts with jre/evil, a folder link to outside, and jre/evil-file, a link to a
// not-yet-existing file outside. Even a link to "." that stays inside the destination is not
// written through; extraction fails with a tar error instead.
TEST(RuntimeExtract, NeverWritesThroughALink) {
  struct Case {
    std::string_view name;
    std::vector<TarItem> entries;
  };
  const Case cases[] = {
      {"file below a link from the archive",
       {{.name = "lib", .kind = Kind::Symlink, .link = "."}, {.name = "lib/evil", .data = "x"}}},
      {"file over a link from the archive",
       {{.name = "a", .kind = Kind::Symlink, .link = "b"}, {.name = "a", .data = "x"}}},
      {"file below a link already on disk", {{.name = "evil/x", .data = "x"}}},
      {"file over a link already on disk", {{.name = "evil-file", .data = "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    fs::create_directories(dir / "jre");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "jre/evil");
    fs::create_symlink(dir / "outside/file", dir / "jre/evil-file");
    const auto result = extract_runtime(dir, build_tar_gz(c.entries));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message.starts_with("ZIP extraction failed: TAR error: ")) << result.error().message;
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    // fs::exists follows the link, so this checks that the outside target was never created.
    EXPECT_FALSE(fs::exists(dir / "jre/evil-file")) << "the link's target was not created";
  }
}

// Designated limits leave unnamed fields at ExtractLimits' own defaults, not at
// kRuntimeExtractLimits. The bomb declares 10 bytes, but the cap applies to what it really
// inflates, and the partial file stays on disk. The tar total cap fires once 5 + 5 = 10 bytes
// exceed 8, after both files are written. A NUL in a ZIP name fails before even "first" is
// written.
TEST(RuntimeExtract, FailureCases) {
  const std::string big(4u << 20, '\0');
  struct Case {
    std::string_view name;
    std::string archive;
    ExtractLimits limits;
    std::string error;
    Tree tree;  // the destination afterwards
  };
  const Case cases[] = {
      {"not an archive", "plain text", kRuntimeExtractLimits, "ZIP extraction failed: ZIP error: Unrecognized archive format", {}},
      {"bomb inflating past the file cap",
       build_zip({{.name = "bomb", .data = big, .method = ZipMethod::Deflate, .declared_size = 10}}),
       {.max_entry_bytes = 1u << 20}, "ZIP extraction failed: File too large: 1310720 bytes (max: 1048576)", {"bomb"}},
      {"tar.gz file past the total cap",
       build_tar_gz({{.name = "a", .data = "12345"}, {.name = "b", .data = "67890"}}),
       {.max_total_bytes = 8, .max_entry_bytes = 100}, "ZIP extraction failed: Archive extracted size exceeds limit: 10 > 8",
       {"a", "b"}},
      {"too many entries", build_tar_gz({{.name = "a"}, {.name = "b"}, {.name = "c"}}), {.max_entries = 2},
       "ZIP extraction failed: Archive has too many entries: 3 > 2", {"a", "b"}},
      {"wrong CRC-32", build_zip({{.name = "bad", .data = "hello", .crc = 1}}), kRuntimeExtractLimits,
       "ZIP extraction failed: TAR error: Invalid checksum", {"bad"}},
      // A ZIP says its entry count up front: nothing is written when it is too many.
      {"ZIP of too many entries", build_zip({{.name = "a"}, {.name = "b"}, {.name = "c"}}), {.max_entries = 2},
       "ZIP extraction failed: Archive has too many entries: 3 > 2", {}},
      {"NUL in a ZIP entry name",
       build_zip({{.name = "first", .data = "1"}, {.name = std::string("a\0\0\0b.txt", 9), .data = "2"}}),
       kRuntimeExtractLimits, "ZIP extraction failed: ZIP error: entry name contains a NUL byte", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    const auto result = extract_runtime(dir, c.archive, c.limits);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.error);
    EXPECT_EQ(list_tree(dir / "jre"), c.tree);
  }
}

TEST(RuntimeExtract, MissingDestinationFailsAtOnce) {
  ScopedTempDir dir;
  const auto result = extract_jre_archive(as_byte_span(build_zip({{.name = "a"}})), dir / "missing");
  ASSERT_FALSE(result.has_value());
  // The failure comes before anything is created, so the missing folder is not made either.
  EXPECT_EQ(result.error().message, "ZIP extraction failed: TAR error: No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Found by the fuzzer: end-of-directory records that point at zero-length names. Reading an
// empty name must not touch the buffer (the sanitized build stops on a null copy).
TEST(RuntimeExtract, DirectoryOfEmptyNamesIsRefusedCleanly) {
  const unsigned char raw[] = {
      0x50, 0x4b, 0x05, 0x06, 0x0a, 0xda, 0x50, 0x50, 0x4b, 0x05, 0x06, 0x21, 0x21, 0xa8, 0xff, 0xff,
      0x00, 0x06, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xeb, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xb4, 0x25, 0x25, 0x0a,
      0xda, 0x50, 0x37};
  ScopedTempDir dir;
  // The destination exists, so any failure comes from the archive and not from the missing-folder
  // check.
  fs::create_directories(dir / "jre");
  const std::string archive(reinterpret_cast<const char*>(raw), sizeof raw);
  const auto result = extract_jre_archive(as_byte_span(archive), dir / "jre");
  // Only the refusal is checked, not its wording; the point is that parsing these records ends
  // with an error.
  EXPECT_FALSE(result.has_value());
}

}  // namespace
}  // namespace vornic::core
