/*
 * Exercises parse_version_document and the Library decoder on documents built in the test and on
 * recorded real documents. A helper builds a minimal document with the nine required keys. Tests
 * either append key lines to it or splice text into it with a find-and-replace helper. They then
 * compare the parsed fields, or the exact error message with its line and column, which points at
 * the last character read before the failure. The cases keep absent, null and empty apart, check
 * that argument elements stay raw JSON values, that unknown keys are skipped, and that nesting
 * depth is capped.
 */
#include "vornic-loaders/vanilla/version_document.h"
#include "tests/fakes/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vornic::loaders::vanilla {
namespace {

namespace json = core::json;

// Held in one constant so document() can embed it and replaced() can find and swap out the same
// text.
constexpr std::string_view kAssetIndex =
    R"({"id": "17", "sha1": "0123456789abcdef0123456789abcdef01234567", "size": 1, "url": "http://127.0.0.1/17.json"})";

// The nine required top-level keys, one per line, so error positions are easy to read.
std::string document(std::string_view extra_lines = "") {
  std::string doc =
      "{\n"
      "\"id\": \"1.0\",\n"
      "\"mainClass\": \"a.Main\",\n"
      "\"type\": \"release\",\n"
      "\"releaseTime\": \"r\",\n"
      "\"time\": \"t\",\n"
      "\"assetIndex\": ";
  doc += kAssetIndex;
  doc +=
      ",\n"
      "\"assets\": \"17\",\n"
      "\"downloads\": {},\n"
      "\"libraries\": []";
  doc += extra_lines;
  doc += "\n}";
  return doc;
}

// Replaces only the first occurrence, and uses the position from find as is, so callers must pass
// a from that occurs in text.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Only the required keys are present, and every optional field must read as absent rather than as
// a default value.
TEST(VersionDocument, ReadsOnlyTheNineRequiredKeysWithEveryOptionalAbsent) {
  auto doc = parse_version_document(document());
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(doc->id, "1.0");
  EXPECT_EQ(doc->asset_index.id, "17");
  EXPECT_FALSE(doc->minimum_launcher_version);
  EXPECT_FALSE(doc->compliance_level);
  EXPECT_FALSE(doc->java_version);
  EXPECT_FALSE(doc->minecraft_arguments);
  EXPECT_FALSE(doc->arguments);
  EXPECT_FALSE(doc->logging);
  EXPECT_FALSE(doc->downloads.client);
  EXPECT_FALSE(doc->downloads.server_mappings);
}

// Whole documents that must fail, with the reader's exact text.
TEST(VersionDocument, StrictReadFailuresGiveExactTexts) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string error;
  };
  std::string no_downloads = document();
  no_downloads.erase(no_downloads.find("\"downloads\": {},\n"), 17);
  // Columns name the last character of the offending token. For example, in the negative
  // javaVersion line, the literal -1 spans columns 51 and 52, so 52 is reported. A repeated key
  // fails even when its value is the same or the first one was null.
  const Case cases[] = {
      {"missing downloads", no_downloads, "missing field `downloads` at line 10 column 1"},
      {"repeated id, same value", document(",\n\"id\": \"1.0\""), "duplicate field `id` at line 11 column 4"},
      {"repeated optional key, first null", document(",\n\"logging\": null,\n\"logging\": {}"),
       "duplicate field `logging` at line 12 column 9"},
      {"null required key", replaced(document(), "\"assets\": \"17\"", "\"assets\": null"),
       "invalid type: null, expected a string at line 8 column 14"},
      {"asset index of the wrong kind", replaced(document(), kAssetIndex, "\"x\""),
       "invalid type: string \"x\", expected struct AssetIndex at line 7 column 17"},
      {"arguments game null", document(",\n\"arguments\": {\"game\": null}"),
       "invalid type: null, expected a sequence at line 11 column 26"},
      {"java version without component", document(",\n\"javaVersion\": {}"),
       "missing field `component` at line 11 column 17"},
      {"java version fractional",
       document(",\n\"javaVersion\": {\"component\": \"c\", \"majorVersion\": 17.0}"),
       "invalid type: floating point `17.0`, expected u32 at line 11 column 54"},
      {"java version negative", document(",\n\"javaVersion\": {\"component\": \"c\", \"majorVersion\": -1}"),
       "invalid value: integer `-1`, expected u32 at line 11 column 52"},
      {"java version above 32 bits",
       document(",\n\"javaVersion\": {\"component\": \"c\", \"majorVersion\": 4294967296}"),
       "invalid value: integer `4294967296`, expected u32 at line 11 column 60"},
      {"trailing text", document() + " x", "trailing characters at line 11 column 3"},
  };
  // Every case must also report the Json error kind, not only the message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse_version_document(c.text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind, core::ErrorKind::Json);
    EXPECT_EQ(doc.error().message, c.error);
  }
}

// Nested records read on their own, one line each.
TEST(VersionDocument, NestedRecordFailuresGiveExactTexts) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view error;
  };
  // Each text is one line, so the reported column is the character offset of the failure. A
  // library still needs downloads when natives and rules are present.
  const Case cases[] = {
      {"library without downloads, despite natives and rules",
       R"({"name": "a:b:1", "natives": {"linux": "natives-linux"}, "rules": []})",
       "missing field `downloads` at line 1 column 69"},
      {"classifier artifact without path",
       R"({"name": "a:b:1", "downloads": {"classifiers": {"natives-linux": {"sha1": "s", "size": 1, "url": "u"}}}})",
       "missing field `path` at line 1 column 101"},
      {"null among the classifiers",
       R"({"name": "a:b:1", "downloads": {"classifiers": {"natives-linux": null}}})",
       "invalid type: null, expected struct Artifact at line 1 column 69"},
      {"size written as a string",
       R"({"name": "a:b:1", "downloads": {"artifact": {"path": "p", "sha1": "s", "size": "123", "url": "u"}}})",
       "invalid type: string \"123\", expected u64 at line 1 column 84"},
      {"rule without action", R"({"name": "a:b:1", "downloads": {}, "rules": [{"os": {"name": "linux"}}]})",
       "missing field `action` at line 1 column 70"},
      {"null in the natives map", R"({"name": "a:b:1", "downloads": {}, "natives": {"linux": null}})",
       "invalid type: null, expected a string at line 1 column 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lib = json::decode_text<Library>(c.text);
    ASSERT_FALSE(lib);
    EXPECT_EQ(lib.error().message, c.error);
  }
}

// A null classifiers map, an empty rules list and a repeated natives key each read differently.
// The inline comments state the rule for each.
TEST(VersionDocument, AbsentNullAndEmptyStayApart) {
  auto lib = json::decode_text<Library>(
      R"({"name": "a:b:1", "downloads": {"classifiers": null}, "rules": [], "extract": {"exclude": ["META-INF/"]},
          "natives": {"windows": "first", "windows": "second"}})");
  ASSERT_TRUE(lib) << lib.error().message;
  EXPECT_FALSE(lib->downloads.artifact);
  EXPECT_FALSE(lib->downloads.classifiers);  // null reads as absent
  ASSERT_TRUE(lib->rules);
  EXPECT_TRUE(lib->rules->empty());  // present and empty, not absent
  ASSERT_TRUE(lib->natives);
  EXPECT_EQ(lib->natives->at("windows"), "second");  // a repeated map key keeps the later value

  // With only name and downloads, rules and natives stay absent. This is the counterpart to the
  // present-but-empty rules above.
  auto bare = json::decode_text<Library>(R"({"name": "a:b:1", "downloads": {}})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->rules);
  EXPECT_FALSE(bare->natives);
}

// An explicit null for an optional record reads as absent, while an empty arguments object reads
// as present with both lists empty.
TEST(VersionDocument, OptionalRecordsAndArgumentDefaults) {
  auto doc =
      parse_version_document(document(",\n\"javaVersion\": {\"component\": \"c\", \"majorVersion\": 300},"
                                     "\n\"arguments\": {},"
                                     "\n\"logging\": null"));
  ASSERT_TRUE(doc) << doc.error().message;
  ASSERT_TRUE(doc->java_version);
  EXPECT_EQ(doc->java_version->major_version, 300u);  // held whole; narrowing is not the reader's
  ASSERT_TRUE(doc->arguments);
  EXPECT_TRUE(doc->arguments->game.empty());
  EXPECT_TRUE(doc->arguments->jvm.empty());
  EXPECT_FALSE(doc->logging);

  auto null_java = parse_version_document(document(",\n\"javaVersion\": null"));
  ASSERT_TRUE(null_java);
  EXPECT_FALSE(null_java->java_version);
}

// The game list mixes a string, a rule object, a number and a null. Each element is kept as a raw
// JSON value at its original index, without interpretation.
TEST(VersionDocument, ArgumentElementsAreHeldUnchangedInOrder) {
  auto doc = parse_version_document(
      document(",\n\"arguments\": {\"game\": [\"--a\", {\"rules\": [{\"action\": \"allow\"}], \"value\": "
               "[\"--b\"]}, 7, null]}"));
  ASSERT_TRUE(doc) << doc.error().message;
  const auto& game = doc->arguments->game;
  ASSERT_EQ(game.size(), 4u);
  EXPECT_EQ(game[0].as_string(), "--a");
  EXPECT_EQ(game[1].kind(), json::Value::Kind::Object);
  EXPECT_EQ(game[1].find("value")->items()[0].as_string(), "--b");
  EXPECT_EQ(game[2].as_u64(), 7u);
  EXPECT_TRUE(game[3].is_null());
}

TEST(VersionDocument, UnknownKeysAreSkippedWhateverTheirSize) {
  // Sixty opening brackets followed by sixty closing ones form a deep array under a key the reader
  // does not keep. A second unknown key holds mixed values.
  std::string deep(60, '[');
  deep += std::string(60, ']');
  auto doc = parse_version_document(
      document(",\n\"inheritsFrom\": {\"a\": " + deep + "},\n\"unknown\": [1, 2, {\"x\": null}]"));
  EXPECT_TRUE(doc) << doc.error().message;
}

TEST(VersionDocument, ArgumentValuesNestedPastTheLimitFail) {
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // The document, "arguments" and "game" take three of the 127 levels.
  auto fits = parse_version_document(document(",\n\"arguments\": {\"game\": [" + nested(124) + "]}"));
  EXPECT_TRUE(fits) << fits.error().message;
  // One level more than the fitting case: 3 plus 125 is 128, past the 127 limit, so the parse must
  // fail.
  auto too_deep = parse_version_document(document(",\n\"arguments\": {\"game\": [" + nested(125) + "]}"));
  EXPECT_FALSE(too_deep);
}

// Each recorded document pins its library count and its argument style. Older documents carry
// minecraftArguments, newer ones an arguments object, and exactly one of the two must be present.
TEST(VersionDocument, ReadsTheRealDocumentsOfEveryEra) {
  struct Case {
    std::string_view name;
    std::string file;
    std::size_t libraries;
    bool legacy;
  };
  const Case cases[] = {
      {"1.7.10, twitch natives with ${arch}", "versions/1.7.10.json", 33, true},
      {"1.12.2, natives maps and classifiers", "versions/1.12.2.json", 39, true},
      {"1.20.1, lwjgl 3 natives classifiers", "versions/1.20.1.json", 88, false},
      {"1.21.1, java 21", "versions/1.21.1.json", 97, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse_version_document(fakes::read_fixture("real/" + c.file));
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->libraries.size(), c.libraries);
    EXPECT_EQ(doc->minecraft_arguments.has_value(), c.legacy);
    EXPECT_EQ(doc->arguments.has_value(), !c.legacy);
    EXPECT_TRUE(doc->downloads.client);
    EXPECT_TRUE(doc->logging);
  }
}

}  // namespace
}  // namespace vornic::loaders::vanilla
