/*
 * Tests two things: how a file the user picks is checked against a failed download's record, and
 * how the record file is written, read back and refused. check_repair_file runs over a table of
 * records built by entry, all against one temp file. The record-file test first round-trips a
 * marker through write_failure_record and read_failure_record. It then overwrites the same path
 * with hand-written JSON, and finally puts a folder there.
 */
#include "vornic-packs/failure_record.h"

#include <gtest/gtest.h>

#include "pack_test_support.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::ScopedTempDir;

// Only the expected size and the two digests vary between cases; every other field of the record
// stays fixed.
DownloadFailureRecord entry(std::optional<std::uint64_t> size, std::optional<std::string> sha512,
                            std::optional<std::string> sha1 = std::nullopt) {
  return DownloadFailureRecord{"mods/a.jar", "a.jar", {}, std::move(sha512), std::move(sha1), size, "boom"};
}

// The checks run in order: size, then SHA-512, and SHA-1 only when no SHA-512 is given. The body
// is 15 bytes, so a record expecting 16 fails on size and its "not even hex" digest is never read.
// A right SHA-512 passes even beside a wrong SHA-1. Blank or absent digests with no size leave
// nothing to check and are accepted.
TEST(RepairCheck, SizeFirstThenSha512ElseSha1) {
  const std::string body = "the right bytes";
  std::string upper512 = fakes::sha512_hex(body);
  // The uppercased copy, padded with blanks in its case, shows that digests are trimmed and
  // compared without regard to letter case.
  for (char& c : upper512) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    DownloadFailureRecord record;
    // The message must match exactly; for the size case it names 16 bytes expected and 15 actual.
    std::string error;  // empty: accepted
  } cases[] = {
      {"nothing to check", entry(std::nullopt, std::nullopt), ""},
      {"blank digest", entry(std::nullopt, std::string("  ")), ""},
      {"right size and digest", entry(body.size(), fakes::sha512_hex(body)), ""},
      {"digest in capitals, blanks around", entry(std::nullopt, " " + upper512 + " "), ""},
      {"wrong size before any digest", entry(body.size() + 1, std::string("not even hex")),
       "文件大小不匹配，期望 16 字节，实际 15 字节"},
      {"wrong sha512", entry(std::nullopt, fakes::sha512_hex("other")), "SHA512 校验失败，选择的文件不是缺失文件"},
      {"sha1 only, right", entry(std::nullopt, std::nullopt, fakes::sha1_hex(body)), ""},
      {"sha1 only, wrong", entry(std::nullopt, std::nullopt, fakes::sha1_hex("other")), "SHA1 校验失败，选择的文件不是缺失文件"},
      {"sha512 wins over a wrong sha1", entry(std::nullopt, fakes::sha512_hex(body), fakes::sha1_hex("other")), ""},
  };
  ScopedTempDir tmp;
  fakes::write_file(tmp / "picked.jar", body);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = check_repair_file(tmp / "picked.jar", c.record);
    if (c.error.empty()) {
      // The failure text is streamed so a wrongly refused case shows why.
      EXPECT_TRUE(checked) << checked.error().message;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message, c.error);
    }
  }
}

TEST(FailureRecordFile, RoundTripsAndReportsBadFiles) {
  ScopedTempDir tmp;
  // A marker with one failure expecting 3 bytes. It is compared through to_json, so every
  // serialised field must survive the round trip.
  DownloadFailureMarker marker{1, "pack", "inst", "v1", 42, {entry(3, std::nullopt)}};
  auto path = write_failure_record(tmp / "inst", marker);
  ASSERT_TRUE(path) << path.error().message;
  auto read = read_failure_record(tmp / "inst");
  // The outer value says the read worked, the inner one that a record existed; both must hold
  // here.
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(to_json(**read), to_json(marker));

  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"extra key", R"({"version":1,"modpack_id":"p","instance_name":"i","version_id":"v","created_at":1,"failures":[],"x":2})", true},
      {"no created_at", R"({"version":1,"modpack_id":"p","instance_name":"i","version_id":"v","failures":[]})", false},
      {"trailing text", R"({"version":1,"modpack_id":"p","instance_name":"i","version_id":"v","created_at":1,"failures":[]} x)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same record path, so no case depends on an earlier one. An extra
    // key is tolerated, while a missing created_at or trailing text fails with the parse-failure
    // prefix.
    fakes::write_file(failure_record_path(tmp / "inst"), c.text);
    auto r = read_failure_record(tmp / "inst");
    EXPECT_EQ(r.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(r.error().message.starts_with("解析失败文件记录失败: ")) << r.error().message;
    }
  }
  // A folder under the record's name is no record.
  fs::remove(failure_record_path(tmp / "inst"));
  fs::create_directory(failure_record_path(tmp / "inst"));
  auto none = read_failure_record(tmp / "inst");
  // A folder at the record path reads as success with no record, not as an error.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace vornic::packs
