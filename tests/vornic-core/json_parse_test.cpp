#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vornic-core/json.h"
#include "tests/fakes/fixtures.h"

namespace vornic::core {
namespace {

using json::Value;

TEST(JsonParse, SyntaxErrorTextsAndPositions) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view error;
  };
  const Case cases[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"only spaces", "   ", "EOF while parsing a value at line 1 column 3"},
      {"open object", "{", "EOF while parsing an object at line 1 column 1"},
      // Ending right after a newline puts the end at column 0 of the next line.
      {"open object newline", "{\n", "EOF while parsing an object at line 2 column 0"},
      {"key without colon at end", R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {"colon at end", R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {"comma at end of object", R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {"open list", "[", "EOF while parsing a list at line 1 column 1"},
      {"list after value", "[1", "EOF while parsing a list at line 1 column 2"},
      {"comma at end of list", "[1,", "EOF while parsing a value at line 1 column 3"},
      {"open string", R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {"open escape", R"("\)", "EOF while parsing a string at line 1 column 2"},
      {"short unicode escape", R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {"not a value", "x", "expected value at line 1 column 1"},
      {"plus sign", "+1", "expected value at line 1 column 1"},
      {"single quotes", "['a']", "expected value at line 1 column 2"},
      {"list trailing comma", "[1,]", "trailing comma at line 1 column 4"},
      {"object trailing comma", R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"two values", "1 2", "trailing characters at line 1 column 3"},
      {"after object", "{} x", "trailing characters at line 1 column 4"},
      {"missing colon", R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"missing object comma", R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"missing list comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"number key", "{1:2}", "key must be a string at line 1 column 2"},
      {"number key after comma", R"({"a":1,2:3})", "key must be a string at line 1 column 8"},
      {"bad escape", R"("\x")", "invalid escape at line 1 column 3"},
      {"bad hex digit", R"("\u12g4")", "invalid escape at line 1 column 7"},
      {"raw tab", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"lone minus", "-", "EOF while parsing a value at line 1 column 1"},
      {"minus letter", "-a", "invalid number at line 1 column 2"},
      {"point at end", "1.", "EOF while parsing a value at line 1 column 2"},
      {"point letter", "1.a", "invalid number at line 1 column 3"},
      {"exponent at end", "1e", "EOF while parsing a value at line 1 column 2"},
      {"exponent sign at end", "1e+", "EOF while parsing a value at line 1 column 3"},
      {"exponent letter", "1ex", "invalid number at line 1 column 3"},
      {"overflow", "1e309", "number out of range at line 1 column 5"},
      {"negative overflow", "[-1e309]", "number out of range at line 1 column 7"},
      {"trailing surrogate alone", R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"leading surrogate then letter", R"("\uD800\u0041")",
       "lone leading surrogate in hex escape at line 1 column 13"},
      {"leading surrogate unpaired", R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
      {"invalid utf-8 byte", "\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"utf-8 encoded surrogate", "\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"overlong utf-8", "\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
      {"truncated utf-8", "\"\xe4\xb8\"", "invalid unicode code point at line 1 column 4"},
      {"cut literal", "tru", "EOF while parsing a value at line 1 column 3"},
      {"wrong literal", "trux", "expected ident at line 1 column 4"},
      {"literal with tail", "nulla", "trailing characters at line 1 column 5"},
      {"later line", "{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"too deep", std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = json::parse(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Json);
    EXPECT_EQ(r.error().message, c.error);
  }
}

TEST(JsonParse, NestingJustBelowTheLimitIsRead) {
  auto r = json::parse(std::string(127, '[') + std::string(127, ']'));
  ASSERT_TRUE(r) << r.error().message;
}

TEST(JsonParse, NumbersKeepIntegersExact) {
  struct Case {
    std::string_view name;
    std::string_view text;
    Value::Kind kind;
    bool negative;
    std::uint64_t bits;  // as_u64 for integers
    double f;            // for floats
  };
  const Case cases[] = {
      {"zero", "0", Value::Kind::Integer, false, 0, 0},
      {"u64 max", "18446744073709551615", Value::Kind::Integer, false, UINT64_MAX, 0},
      {"beyond u64", "18446744073709551616", Value::Kind::Float, false, 0, 18446744073709551616.0},
      {"i64 min", "-9223372036854775808", Value::Kind::Integer, true,
       static_cast<std::uint64_t>(INT64_MIN), 0},
      {"below i64", "-9223372036854775809", Value::Kind::Float, false, 0, -9223372036854775809.0},
      {"negative zero", "-0", Value::Kind::Float, false, 0, -0.0},
      {"whole fraction", "1.0", Value::Kind::Float, false, 0, 1.0},
      {"exponent", "1E+2", Value::Kind::Float, false, 0, 100.0},
      {"negative exponent", "-2.5e-3", Value::Kind::Float, false, 0, -0.0025},
      {"smallest subnormal", "5e-324", Value::Kind::Float, false, 0, 5e-324},
      {"below subnormal", "1e-400", Value::Kind::Float, false, 0, 0.0},
      {"many digits", "0.1000000000000000055511151231257827021181583404541015625", Value::Kind::Float,
       false, 0, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = json::parse(c.text);
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->kind(), c.kind);
    if (c.kind == Value::Kind::Integer) {
      EXPECT_EQ(r->is_negative(), c.negative);
      EXPECT_EQ(r->as_u64(), c.bits);
    } else {
      EXPECT_EQ(r->as_f64(), c.f);
      EXPECT_EQ(std::signbit(r->as_f64()), std::signbit(c.f));
    }
  }
}

TEST(JsonParse, StringsDecodeEscapesAndKeepUtf8) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view value;
  };
  const Case cases[] = {
      {"short escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"unicode escapes", R"("\u00e9\u4E2D\ud83d\ude00\u0000")", std::string_view("é中😀\0", 10)},
      {"raw utf-8", "\"é中😀\"", "é中😀"},
      {"plain run around escape", R"("abc\ndef")", "abc\ndef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = json::parse(c.text);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->as_string(), c.value);
  }
}

TEST(JsonParse, ValuesRememberWhereTheyEnd) {
  auto r = json::parse("{\n  \"a\": [1, \"xy\"],\n  \"a\": {}\n}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->end().line, 4u);
  EXPECT_EQ(r->end().column, 1u);
  ASSERT_EQ(r->members().size(), 2u);  // the repeated key is kept in the tree
  const auto& first = r->members()[0];
  EXPECT_EQ(first.key_end.line, 2u);
  EXPECT_EQ(first.key_end.column, 5u);
  EXPECT_EQ(first.value.end().column, 16u);
  EXPECT_EQ(first.value.items()[0].end().column, 9u);
  EXPECT_EQ(first.value.items()[1].end().column, 15u);
  ASSERT_NE(r->find("a"), nullptr);
  EXPECT_EQ(r->find("a")->kind(), Value::Kind::Object);  // the later value
  EXPECT_EQ(r->find("b"), nullptr);
}

TEST(JsonDump, PrettyAndRoundTrip) {
  nlohmann::ordered_json j;
  j["b"] = 1;
  j["a"] = "é\n";
  j["list"] = {1.5, nullptr, -2};
  EXPECT_EQ(json::dump_pretty(j),
            "{\n  \"b\": 1,\n  \"a\": \"é\\n\",\n  \"list\": [\n    1.5,\n    null,\n    -2\n  ]\n}");

  auto parsed = json::parse(json::dump_pretty(j));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->to_nlohmann(), j);
  EXPECT_EQ(json::dump_pretty(parsed->to_nlohmann()), json::dump_pretty(j));
  // A repeated key collapses to its later value, in the first one's place.
  EXPECT_EQ(json::parse(R"({"x":1,"y":2,"x":3})")->to_nlohmann().dump(), R"({"x":3,"y":2})");
  // Integers keep their sign and width through the plain tree.
  auto big = Value::from_nlohmann(nlohmann::json::parse("[18446744073709551615,-1,0.5]"));
  EXPECT_EQ(big.to_nlohmann().dump(), "[18446744073709551615,-1,0.5]");
}

struct ManifestEntry {
  std::string id;
  std::string type;
  std::string url;
  std::string sha1;
  std::uint32_t compliance_level = 0;
};

void read_record(json::RecordReader& r, ManifestEntry& e) {
  r.record("ManifestEntry");
  r.required("id", e.id);
  r.required("type", e.type);
  r.required("url", e.url);
  r.required("sha1", e.sha1);
  r.required("complianceLevel", e.compliance_level);
}

struct Latest {
  std::string release;
  std::string snapshot;
};

void read_record(json::RecordReader& r, Latest& l) {
  r.record("Latest");
  r.required("release", l.release);
  r.required("snapshot", l.snapshot);
}

struct Manifest {
  Latest latest;
  std::vector<ManifestEntry> versions;
};

void read_record(json::RecordReader& r, Manifest& m) {
  r.record("Manifest");
  r.required("latest", m.latest);
  r.required("versions", m.versions);
}

TEST(JsonFixture, ReadsTheRealVersionManifest) {
  auto m = json::decode_text<Manifest>(fakes::read_fixture("real/mojang/version_manifest_v2.json"));
  ASSERT_TRUE(m) << m.error().message;
  ASSERT_GT(m->versions.size(), 100u);
  EXPECT_EQ(m->versions.front().id, m->latest.snapshot);
  bool release_listed = false;
  for (const ManifestEntry& e : m->versions) {
    EXPECT_EQ(e.sha1.size(), 40u) << e.id;
    release_listed |= e.id == m->latest.release;
  }
  EXPECT_TRUE(release_listed);
}

}  // namespace
}  // namespace vornic::core
