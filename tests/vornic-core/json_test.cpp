/*
 * Tests the JSON decoding layer. Each record type supplies a read_record overload that names its
 * fields to a json::RecordReader, and decode_text / decode build the value from an object by key
 * or from an array by field order. Failures carry ErrorKind::Json. The message holds only the
 * first error, and decoding from text adds its line and column. Scalar targets are checked for
 * kind and range. A caller can also drive a RecordReader itself, add its own checks with fail, and
 * take the outcome from finish.
 */
#include "vornic-core/json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vornic::core {
namespace {

// note starts as "preset" rather than empty, so a test can tell an absent key (left as "preset")
// from a null one (set to std::nullopt).
struct Item {
  std::uint32_t id = 0;
  std::string name;
  std::optional<std::string> note = "preset";
};

// The order of the calls is the order an array fills: [3,"a","n"] sets id 3, name "a" and note
// "n". The name given to record shows in messages as "struct Item", with a count of 3 elements
// when an array is too short.
void read_record(json::RecordReader& r, Item& i) {
  r.record("Item");
  r.required("id", i.id);
  r.required("name", i.name);
  r.optional("note", i.note);
}

// Nests an Item in a field, a vector and a map, so errors and positions inside nested values can
// be checked.
struct Outer {
  Item item;
  std::vector<Item> items;
  std::map<std::string, std::uint32_t> counts;
};

// Only item is required, so tests may leave out items and counts.
void read_record(json::RecordReader& r, Outer& o) {
  r.record("Outer");
  r.required("item", o.item);
  r.optional("items", o.items);
  r.optional("counts", o.counts);
}

// The error text of decode_text, or "" when it succeeds.
template <class T>
std::string text_error(std::string_view text) {
  // A failure of any other kind still fails the test here, but its message is returned so the
  // table shows it.
  auto r = json::decode_text<T>(text);
  if (r) return "";
  EXPECT_EQ(r.error().kind, ErrorKind::Json);
  return r.error().message;
}

// Columns count from 1 and name the last character of the bad value: in {"id":-1,"name":"a"} the
// -1 spans columns 7 and 8, so the message says column 8. A missing field is reported at the
// record's closing brace, column 12 of {"name":"a"}. A duplicate is reported at its key's closing
// quote. Unknown keys are skipped even when repeated, and only the first error is kept: {"id":"x"}
// also lacks name, yet the id error is reported.
TEST(JsonRecord, ErrorTextsAndPositions) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"all fields", R"({"id":3,"name":"a","note":"n"})", ""},
      {"unknown keys skipped", R"({"x":[1,{"y":2}],"id":3,"name":"a"})", ""},
      {"unknown key repeated", R"({"id":1,"x":1,"x":2,"name":"a"})", ""},
      {"missing required", R"({"name":"a"})", "missing field `id` at line 1 column 12"},
      {"missing at closing brace", "{\n \"name\": \"a\"\n}", "missing field `id` at line 3 column 1"},
      {"keys compared exactly", R"({"ID":1,"name":"a"})", "missing field `id` at line 1 column 19"},
      {"duplicate read key", R"({"id":1,"name":"a","id":2})", "duplicate field `id` at line 1 column 23"},
      {"duplicate optional key", R"({"id":1,"name":"a","note":"x","note":null})",
       "duplicate field `note` at line 1 column 36"},
      {"string for u32", R"({"id":"3","name":"a"})",
       "invalid type: string \"3\", expected u32 at line 1 column 9"},
      {"negative for u32", R"({"id":-1,"name":"a"})",
       "invalid value: integer `-1`, expected u32 at line 1 column 8"},
      {"too large for u32", R"({"id":4294967296,"name":"a"})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 16"},
      {"fraction for u32", R"({"id":1.5,"name":"a"})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 9"},
      {"whole float for u32", R"({"id":2.0,"name":"a"})",
       "invalid type: floating point `2.0`, expected u32 at line 1 column 9"},
      {"exponent for u32", R"({"id":1e3,"name":"a"})",
       "invalid type: floating point `1000.0`, expected u32 at line 1 column 9"},
      {"null for required", R"({"id":null,"name":"a"})",
       "invalid type: null, expected u32 at line 1 column 10"},
      {"null for string", R"({"id":1,"name":null})",
       "invalid type: null, expected a string at line 1 column 19"},
      {"null for optional", R"({"id":1,"name":"a","note":null})", ""},
      {"map for u32", R"({"id":{},"name":"a"})", "invalid type: map, expected u32 at line 1 column 8"},
      {"sequence for string", R"({"id":1,"name":[]})",
       "invalid type: sequence, expected a string at line 1 column 17"},
      {"first error wins", R"({"id":"x"})",
       "invalid type: string \"x\", expected u32 at line 1 column 9"},
      {"string as record", R"("x")", "invalid type: string \"x\", expected struct Item at line 1 column 3"},
      {"null as record", "null", "invalid type: null, expected struct Item at line 1 column 4"},
      {"array full", R"([3,"a","n"])", ""},
      {"array without optional", R"([3,"a"])", ""},
      {"array short", R"([3])", "invalid length 1, expected struct Item with 3 elements at line 1 column 3"},
      {"array empty", "[]", "invalid length 0, expected struct Item with 3 elements at line 1 column 2"},
      {"array long", R"([3,"a","n",4])",
       "invalid length 4, expected fewer elements in array at line 1 column 13"},
      {"array wrong kind", R"(["3","a"])",
       "invalid type: string \"3\", expected u32 at line 1 column 4"},
      {"syntax error", R"({"id":1,)", "EOF while parsing a value at line 1 column 8"},
  };
  for (const Case& c : cases) {
    // Names the case in any failure below, since the table shares one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_error<Item>(c.text), c.error);
  }
}

// A bad value is quoted by its first 1 KiB at most, cut between characters; short values whole.
TEST(JsonRecord, AQuotedStringStopsAtTheQuotedBodyLimit) {
  struct Case {
    std::string name;
    std::string value;   // the JSON string's content, as written in the text
    std::string quoted;  // what the message shows between the quotes
  };
  // Exactly the quoting limit of 1024 bytes.
  const std::string kib(1024, 'a');
  const std::string han = "\xE4\xB8\xAD";  // one three-byte character
  // Two ASCII bytes, then three-byte characters to at least 1030 bytes. After 340 of them the text
  // is 1022 bytes, and the next would end at 1025, past 1024. The quote therefore stops at 1022,
  // before that character.
  std::string two_then_han = "ab";
  while (two_then_han.size() < 1030) two_then_han += han;
  // The value goes into the JSON text as written, so escapes such as \n are quoted as their two
  // source characters.
  const Case cases[] = {
      {"short", "3", "3"},
      {"escapes kept", "a\\nb\\\"", "a\\nb\\\""},
      {"exactly the limit", kib, kib},
      {"one byte past", kib + "b", kib},
      {"eight MiB", std::string(8 << 20, 'z'), std::string(1024, 'z')},
      {"a character across the limit", two_then_han, two_then_han.substr(0, 2 + 340 * 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = text_error<Item>("{\"id\":\"" + c.value + "\",\"name\":\"a\"}");
    const std::string expected = "invalid type: string \"" + c.quoted + "\", expected u32 at line 1 column ";
    // Only the prefix is compared, since the column depends on the value's length.
    EXPECT_EQ(message.substr(0, expected.size()), expected);
    // Even the 8 MiB value keeps the whole message under 2048 bytes.
    EXPECT_LT(message.size(), 2048u);
  }
}

// An absent optional key leaves the field's initial value, and null clears it. Arrays fill fields
// in the order read_record names them, and a short array leaves the optional field as it was.
TEST(JsonRecord, NullDiffersFromAbsentAndArraysFillInFieldOrder) {
  auto absent = json::decode_text<Item>(R"({"name":"a","id":7})");
  ASSERT_TRUE(absent) << absent.error().message;
  EXPECT_EQ(absent->id, 7u);
  EXPECT_EQ(absent->name, "a");
  EXPECT_EQ(absent->note, "preset");

  auto null = json::decode_text<Item>(R"({"id":7,"name":"a","note":null})");
  ASSERT_TRUE(null);
  EXPECT_EQ(null->note, std::nullopt);

  auto array = json::decode_text<Item>(R"([9,"b","c"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->id, 9u);
  EXPECT_EQ(array->name, "b");
  EXPECT_EQ(array->note, "c");

  auto short_array = json::decode_text<Item>(R"([9,"b"])");
  ASSERT_TRUE(short_array);
  EXPECT_EQ(short_array->note, "preset");
}

TEST(JsonRecord, NestedRecordsReportInnerPositions) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"nested missing", R"({"item":{"name":"a"}})", "missing field `id` at line 1 column 20"},
      {"nested null", R"({"item":null})", "invalid type: null, expected struct Item at line 1 column 12"},
      {"element of a list",
       "{\"item\": {\"id\": 1, \"name\": \"a\"},\n"
       " \"items\": [\n"
       "  {\"id\": 2, \"name\": \"b\"},\n"
       "  {\"id\": -2, \"name\": \"c\"}\n"
       " ]}",
       "invalid value: integer `-2`, expected u32 at line 4 column 11"},
      {"element duplicate key", R"({"item":{"id":1,"name":"a"},"items":[{"id":1,"id":1,"name":"b"}]})",
       "duplicate field `id` at line 1 column 49"},
      {"list given a map", R"({"item":{"id":1,"name":"a"},"items":{}})",
       "invalid type: map, expected a sequence at line 1 column 38"},
      {"map given a list", R"({"item":{"id":1,"name":"a"},"counts":[]})",
       "invalid type: sequence, expected a map at line 1 column 39"},
      {"map value wrong kind", R"({"item":{"id":1,"name":"a"},"counts":{"x":"1"}})",
       "invalid type: string \"1\", expected u32 at line 1 column 45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_error<Outer>(c.text), c.error);
  }
}

// item comes as an array and items mixes the object and array forms. In [3,"c",null] the null
// clears note. Unlike a record's field, a map key given twice is no error.
TEST(JsonRecord, NestedValuesArriveWhole) {
  auto o = json::decode_text<Outer>(
      R"({"item":[1,"a"],"items":[{"id":2,"name":"b"},[3,"c",null]],"counts":{"x":1,"y":5,"x":2}})");
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->item.id, 1u);
  ASSERT_EQ(o->items.size(), 2u);
  EXPECT_EQ(o->items[0].name, "b");
  EXPECT_EQ(o->items[1].id, 3u);
  EXPECT_EQ(o->items[1].note, std::nullopt);
  // A map keeps the later of two values given for one key.
  EXPECT_EQ(o->counts, (std::map<std::string, std::uint32_t>{{"x", 2}, {"y", 5}}));
}

// Decoding a parsed tree or a built value gives the same text with no " at line … column …", as
// the tree keeps no place in any text.
TEST(JsonRecord, DecodeOfATreeHasNoPosition) {
  auto parsed = json::parse(R"({"id":-1,"name":"a"})");
  ASSERT_TRUE(parsed);
  auto from_tree = json::decode<Item>(*parsed);
  ASSERT_FALSE(from_tree);
  EXPECT_EQ(from_tree.error().kind, ErrorKind::Json);
  EXPECT_EQ(from_tree.error().message, "invalid value: integer `-1`, expected u32");

  // A value built from nlohmann::json has no source text at all. A missing field is still
  // reported.
  auto built = json::Value::from_nlohmann(nlohmann::json{{"name", "a"}});
  auto missing = json::decode<Item>(built);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "missing field `id`");
}

// The error text of decode<T> on a parsed value, or "" when it succeeds.
template <class T>
std::string value_error(std::string_view text) {
  auto parsed = json::parse(text);
  // The "parse: " prefix keeps a parse failure from matching any expected decode message.
  if (!parsed) return "parse: " + parsed.error().message;
  auto r = json::decode<T>(*parsed);
  return r ? "" : r.error().message;
}

TEST(JsonDecode, ScalarRangesAndKinds) {
  struct Case {
    std::string_view name;
    // A decoding function per case lets one table cover many target types.
    std::string (*decode)(std::string_view);
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"u8 max", value_error<std::uint8_t>, "255", ""},
      {"u8 over", value_error<std::uint8_t>, "256", "invalid value: integer `256`, expected u8"},
      {"u16 over", value_error<std::uint16_t>, "65536", "invalid value: integer `65536`, expected u16"},
      {"i32 min", value_error<std::int32_t>, "-2147483648", ""},
      {"i32 under", value_error<std::int32_t>, "-2147483649",
       "invalid value: integer `-2147483649`, expected i32"},
      {"i32 over", value_error<std::int32_t>, "2147483648",
       "invalid value: integer `2147483648`, expected i32"},
      {"i64 min", value_error<std::int64_t>, "-9223372036854775808", ""},
      {"i64 over", value_error<std::int64_t>, "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"u64 max", value_error<std::uint64_t>, "18446744073709551615", ""},
      // Beyond u64 the number is read as floating point.
      {"u64 over", value_error<std::uint64_t>, "18446744073709551616",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"u64 negative", value_error<std::uint64_t>, "-5", "invalid value: integer `-5`, expected u64"},
      {"negative zero", value_error<std::uint64_t>, "-0", "invalid type: floating point `-0.0`, expected u64"},
      {"huge float", value_error<std::uint32_t>, "1e300", "invalid type: floating point `1e300`, expected u32"},
      {"small float", value_error<std::uint32_t>, "0.0001",
       "invalid type: floating point `0.0001`, expected u32"},
      {"tiny float", value_error<std::uint32_t>, "1.5e-7",
       "invalid type: floating point `1.5e-7`, expected u32"},
      {"16 digit float", value_error<std::uint32_t>, "1e15",
       "invalid type: floating point `1000000000000000.0`, expected u32"},
      {"17 digit float", value_error<std::uint32_t>, "1e16",
       "invalid type: floating point `1e16`, expected u32"},
      {"f64 from integer", value_error<double>, "3", ""},
      {"f64 from string", value_error<double>, R"("3")", "invalid type: string \"3\", expected f64"},
      {"bool from integer", value_error<bool>, "1", "invalid type: integer `1`, expected a boolean"},
      {"string from bool", value_error<std::string>, "true",
       "invalid type: boolean `true`, expected a string"},
      {"string shown escaped", value_error<std::uint32_t>, R"("a\"b\\\n\u0001é")",
       "invalid type: string \"a\\\"b\\\\\\n\\u{1}é\", expected u32"},
      {"controls shown as their hex code points", value_error<std::uint32_t>,
       R"("\u000f\u0010\u001f\u007f\u0080\u009f")",
       "invalid type: string \"\\u{f}\\u{10}\\u{1f}\\u{7f}\\u{80}\\u{9f}\", expected u32"},
      {"vector element", value_error<std::vector<std::uint8_t>>, "[1,300]",
       "invalid value: integer `300`, expected u8"},
      {"optional takes null", value_error<std::optional<std::uint8_t>>, "null", ""},
      {"optional checks kind", value_error<std::optional<std::uint8_t>>, "true",
       "invalid type: boolean `true`, expected u8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.decode(c.text), c.error);
  }
}

// A caller adds checks after reading the fields. fail keeps only the first error, and finish
// returns it.
TEST(JsonRecord, CallerChecksFailTheRecordOnce) {
  struct Range {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
  };
  struct Reader {
    static void read(json::RecordReader& r, Range& range, const json::Value& v) {
      r.record("Range");
      r.required("low", range.low);
      r.required("high", range.high);
      // ok() keeps the range check from running on fields that failed to read. Here 5 > 2, so it
      // fails.
      if (r.ok() && range.low > range.high) r.fail(json::custom_error(v, "low above high"));
      // Already failed, so this error is dropped, and the message below is still "low above high".
      r.fail(json::custom_error(v, "second failure is ignored"));
    }
  };
  auto v = json::parse(R"({"low":5,"high":2})");
  ASSERT_TRUE(v);
  Range range;
  // Built directly over the parsed value, so the error made from v can carry its place. That place
  // is column 18, the closing brace of {"low":5,"high":2}.
  json::RecordReader reader(*v);
  Reader::read(reader, range, *v);
  auto r = reader.finish();
  ASSERT_FALSE(r);
  // With true, to_error adds the position to the message.
  EXPECT_EQ(json::to_error(r.error(), true).message, "low above high at line 1 column 18");
}

}  // namespace
}  // namespace vornic::core
