/*
 * Checks the JSON form of the pack download records and progress events, how decoding treats
 * missing, null, unknown and duplicate keys, and two file-name helpers. Payloads are turned into
 * text with to_json and compared as whole dump() strings, so key order is pinned along with the
 * values. Decoding goes through core::json::decode_text, and its failures are checked by a
 * substring of the error message.
 */
#include "vornic-packs/records.h"

#include <gtest/gtest.h>

#include "vornic-core/json.h"

namespace vornic::packs {
namespace {

TEST(ProgressPayload, WritesKeysInOrderAndTotalAsNull) {
  // Fields are positional. The sixth, total_bytes, is left empty and must come out as JSON null
  // rather than be dropped, unlike the result's failure keys further down.
  DownloadProgressPayload p{"pack", "v1", "Inst", "downloading", 5, std::nullopt, 40, "正在下载"};
  EXPECT_EQ(to_json(p).dump(),
            R"({"modpack_id":"pack","version_id":"v1","instance_name":"Inst","stage":"downloading",)"
            R"("downloaded_bytes":5,"total_bytes":null,"progress":40,"message":"正在下载"})");
}

TEST(ProgressPayload, RefusedEventBecomesSendFailureText) {
  // This sink's emit always fails, so the test sees how emit_modpack_download_progress wraps a
  // sink error: the sink's text follows a fixed prefix and a space, and the kind is Event.
  struct Refusing : ProgressSink {
    tl::expected<void, std::string> emit(const DownloadProgressPayload&) override {
      return tl::unexpected(std::string("no window"));
    }
  } sink;
  auto r = emit_modpack_download_progress(sink, DownloadProgressPayload{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "发送下载进度失败 no window");
  EXPECT_EQ(r.error().kind, ErrorKind::Event);
}

TEST(ModpackResult, LeavesOutFailureKeysWhenNothingFailed) {
  // The last two fields, partial failures and the failure record path, are empty, and the expected
  // JSON has no key for either. game_version is also empty but still appears as null.
  DownloadModpackResult ok{true, "Inst", "1.0", std::nullopt, "/x/Inst", "https://h/p.zip", 7, {}, std::nullopt};
  EXPECT_EQ(to_json(ok).dump(),
            R"({"success":true,"instance_name":"Inst","version":"1.0","game_version":null,)"
            R"("install_path":"/x/Inst","source_url":"https://h/p.zip","extracted_files":7})");

  DownloadModpackResult partial = ok;
  partial.success = false;
  // A failure record is written as path, file name, addresses, sha512, sha1, size and error, in
  // that order, and the empty sha1 becomes null.
  partial.partial_failures.push_back({"mods/a.jar", "a.jar", {"https://h/a.jar"}, "AB", std::nullopt, 3, "boom"});
  partial.failure_record_path = "/x/Inst/.quenvar-download-failures.json";
  auto j = to_json(partial);
  EXPECT_EQ(j["partial_failures"][0].dump(),
            R"({"path":"mods/a.jar","file_name":"a.jar","downloads":["https://h/a.jar"],"sha512":"AB",)"
            R"("sha1":null,"size":3,"error":"boom"})");
  EXPECT_EQ(j["failure_record_path"], "/x/Inst/.quenvar-download-failures.json");
}

TEST(FailureRecord, ReadsMissingOptionalKeysAsNullAndRequiresDownloads) {
  // The unknown key "extra" is accepted and ignored, and an explicit null reads the same as an
  // absent key.
  auto read = core::json::decode_text<DownloadFailureRecord>(
      R"({"path":"mods/a.jar","file_name":"a.jar","downloads":["u"],"sha512":null,"extra":1})");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->error);
  EXPECT_FALSE(read->size);
  EXPECT_FALSE(read->sha1);
  EXPECT_FALSE(read->sha512);

  // downloads has no default, so leaving it out fails with a message naming that field.
  auto missing = core::json::decode_text<DownloadFailureRecord>(R"({"path":"a","file_name":"a"})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("missing field `downloads`"), std::string::npos);
}

TEST(MrpackFileRecord, RefusesDuplicateKeysAndReadsOptionalParts) {
  // A repeated key is refused rather than letting the later value win.
  auto dup = core::json::decode_text<MrpackFile>(R"({"path":"a","path":"b"})");
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().message.find("duplicate field `path`"), std::string::npos);

  // Only path is given. downloads and hashes default to empty, and env and fileSize accept null.
  auto f = core::json::decode_text<MrpackFile>(R"({"path":"mods/a.jar","env":null,"fileSize":null})");
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_TRUE(f->downloads.empty());
  EXPECT_TRUE(f->hashes.empty());
  EXPECT_FALSE(f->env);
}

// Every reserved character becomes an underscore, blanks and then dots are trimmed from both ends,
// and a name left empty becomes one underscore. In " .x. ", trimming blanks first leaves ".x.",
// then trimming dots leaves "x".
TEST(SanitizeFileName, Cases) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  } cases[] = {
      {"slash colon and trailing dot", "1.0/beta:2.", "1.0_beta_2"},
      {"only dots", "...", "_"},
      {"only blanks", "   ", "_"},
      {"every reserved character", "a\"*/:<>?\\|b", "a_________b"},
      {"blanks then dots trimmed in that order", " .x. ", "x"},
      {"dots inside stay", "a.b.c", "a.b.c"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE names the failing case, since every case shares one EXPECT.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_file_name(c.input), c.expected);
  }
}

TEST(FileNameOrPath, Cases) {
  // Both separator kinds split the path, and a name without a separator comes back whole. When the
  // last part is "..", it is not taken as a file name and the whole path is returned.
  EXPECT_EQ(file_name_or_path("mods/a.jar"), "a.jar");
  EXPECT_EQ(file_name_or_path("mods\\b.jar"), "b.jar");
  EXPECT_EQ(file_name_or_path("plain"), "plain");
  EXPECT_EQ(file_name_or_path("mods/.."), "mods/..");
}

}  // namespace
}  // namespace vornic::packs
