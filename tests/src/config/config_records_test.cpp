/*
 * Checks how configuration records are read from and written to JSON values: ids that may arrive
 * as strings or integers, instance records and their field rules, and test-code records with
 * defaults. Each test parses text with the local parse helper, decodes it through json::decode or
 * id_string_or_number, and compares either the exact error message or the dump of to_json_value.
 * These tests therefore pin both the wording of errors and the key order of written JSON.
 * Table-driven cases use SCOPED_TRACE so that a failure names its case.
 */
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/config/instance_records.h"
#include "src/config/lenient_id.h"
#include "vornic-core/json.h"

namespace quenvar {
namespace {

namespace json = vornic::core::json;

// Records a test failure when the text is not JSON but still returns a default-constructed Value.
// The calling case then goes on and fails on its own check instead of stopping the loop.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

// A string is taken as it stands, with blanks and the empty string kept. An integer becomes its
// decimal digits across the full signed and unsigned 64-bit range. Anything with a fraction or
// exponent, and any other type, is refused with one shared message. "-0" is refused too, because
// the parser reads it as a floating-point number.
TEST(LenientId, AcceptsStringsAndIntegersOnly) {
  struct Case {
    std::string_view name;
    std::string_view json;
    std::optional<std::string_view> expected;  // none: refused
  } cases[] = {
      {"string kept unchanged", R"(" Pack 42 ")", " Pack 42 "},
      {"empty string", R"("")", ""},
      {"integer becomes digits", "42", "42"},
      {"negative integer keeps sign", "-7", "-7"},
      {"largest unsigned", "18446744073709551615", "18446744073709551615"},
      {"smallest signed", "-9223372036854775808", "-9223372036854775808"},
      {"fraction refused", "7.0", std::nullopt},
      {"exponent refused", "1e2", std::nullopt},
      {"negative zero is a float", "-0", std::nullopt},
      {"boolean refused", "true", std::nullopt},
      {"null refused", "null", std::nullopt},
      {"array refused", "[1]", std::nullopt},
      {"object refused", R"({"id":1})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = id_string_or_number(parse(c.json));
    if (!c.expected) {
      ASSERT_FALSE(id.has_value());
      // Every refused kind gives this same text, so a caller cannot tell a boolean from a fraction
      // by the message alone.
      EXPECT_EQ(id.error(), "data did not match any variant of untagged enum StringIdValue");
    } else {
      ASSERT_TRUE(id.has_value()) << id.error();
      EXPECT_EQ(*id, *c.expected);
    }
  }
}

TEST(LenientId, GroupIdsOfRecordsAreReadAndWrittenAsText) {
  auto group = json::decode<Modpack>(parse(R"({"id":7,"name":"N","icon":""})"));
  ASSERT_TRUE(group.has_value()) << group.error().message;
  EXPECT_EQ(to_json_value(*group).dump(), R"({"id":"7","name":"N","icon":""})");

  auto refused = json::decode_text<Modpack>("{\"id\":7.5,\"name\":\"N\",\"icon\":\"\"}");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with(
      "data did not match any variant of untagged enum StringIdValue at line 1"))
      << refused.error().message;
}

// These are the six keys every case below needs for an Instance to decode; instance_json appends
// each case's extra keys after them.
constexpr std::string_view kInstanceHead =
    R"("id":3,"name":"N","version":"v","game_version":"1.20.1","instance_name":"I","modpack_id":"g")";

// Puts a comma before the extra keys only when there are some. For example, instance_json("")
// gives exactly the head wrapped in braces.
std::string instance_json(std::string_view extra) {
  std::string text = "{" + std::string(kInstanceHead);
  if (!extra.empty()) text += "," + std::string(extra);
  return text + "}";
}

// An empty error means the record must decode; "*" only requires a failure, without pinning the
// message. The cases fix these rules: install_state must be an exact snake_case name or a one-key
// object; install_progress must lie within 0..255; id must be a u32 and not a string; keys must
// match exactly. The array form is read by position and needs at least the six required fields,
// and a shorter array gets an error counting all 11.
TEST(InstanceRecord, ReadsFieldsByTheirRules) {
  struct Case {
    std::string_view name;
    std::string json;
    std::string_view error;  // empty: accepted
  } cases[] = {
      {"install state defaults", instance_json(""), ""},
      {"state as one-key object", instance_json(R"("install_state":{"installed":null})"), ""},
      {"state with capital letter",
       instance_json(R"("install_state":"Installed")"),
       "unknown variant `Installed`, expected one of `not_installed`, `installing`, `installed`, "
       "`update_available`, `error`"},
      {"state with blank", instance_json(R"("install_state":"installed ")"),
       "unknown variant `installed `, expected one of `not_installed`, `installing`, `installed`, "
       "`update_available`, `error`"},
      {"state null refused", instance_json(R"("install_state":null)"), "*"},
      {"progress 255", instance_json(R"("install_progress":255)"), ""},
      {"progress 256", instance_json(R"("install_progress":256)"), "invalid value: integer `256`, expected u8"},
      {"progress -1", instance_json(R"("install_progress":-1)"), "invalid value: integer `-1`, expected u8"},
      {"progress fraction", instance_json(R"("install_progress":50.5)"), "*"},
      {"id past u32",
       R"({"id":4294967296,"name":"N","version":"v","game_version":"g","instance_name":"I","modpack_id":"g"})",
       "invalid value: integer `4294967296`, expected u32"},
      {"id as string",
       R"({"id":"3","name":"N","version":"v","game_version":"g","instance_name":"I","modpack_id":"g"})",
       "invalid type: string \"3\", expected u32"},
      {"camel case key is unknown, so the real key is missing",
       R"({"id":3,"name":"N","version":"v","game_version":"g","instanceName":"I","modpack_id":"g"})",
       "missing field `instance_name`"},
      {"empty partial failure", instance_json(R"("partial_failure":{})"), "missing field `failure_count`"},
      {"negative updated_at", instance_json(R"("partial_failure":{"failure_count":1,"updated_at":-1})"), "*"},
      {"array of six values", R"([3,"N","v","g","I","grp"])", ""},
      {"array of five values", R"([3,"N","v","g","I"])",
       "invalid length 5, expected struct Instance with 11 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto inst = json::decode<Instance>(parse(c.json));
    if (c.error.empty()) {
      EXPECT_TRUE(inst.has_value()) << inst.error().message;
    } else {
      ASSERT_FALSE(inst.has_value());
      if (c.error != "*") {
        EXPECT_EQ(inst.error().message, c.error);
      }
    }
  }
}

// The input gives keys in reverse order, an integer group id, the state as an object and an
// unknown "extra" key. The written text puts keys in declaration order, turns -7 into "-7", writes
// the state as a plain string and drops "extra". Every absent optional is written as null, inside
// partial_failure too.
TEST(InstanceRecord, WritesEveryKeyInOrderWithNulls) {
  auto inst = json::decode<Instance>(parse(
      R"({"modpack_id":-7,"instance_name":"I","game_version":"g","version":"v","name":"名","id":3,)"
      R"("install_state":{"error":null},"partial_failure":{"failure_count":2},"extra":[1,{"a":2}]})"));
  ASSERT_TRUE(inst.has_value()) << inst.error().message;
  EXPECT_EQ(to_json_value(*inst).dump(),
            R"({"id":3,"name":"名","version":"v","game_version":"g","instance_name":"I","modpack_id":"-7",)"
            R"("install_state":"error","install_progress":null,"target_version":null,"last_error":null,)"
            R"("partial_failure":{"failure_count":2,"record_path":null,"updated_at":null}})");
}

// A missing id or code reads as an empty string. A code that is present but a number, or null, is
// refused, so the default applies only to absent keys.
TEST(TestCodeRecord, EmptyObjectReadsAsEmptyTexts) {
  auto code = json::decode<LauncherTestCode>(parse("{}"));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(to_json_value(*code).dump(), R"({"id":"","code":""})");
  EXPECT_FALSE(json::decode<LauncherTestCode>(parse(R"({"code":5})")).has_value());
  EXPECT_FALSE(json::decode<LauncherTestCode>(parse(R"({"code":null})")).has_value());
}

}  // namespace
}  // namespace quenvar
