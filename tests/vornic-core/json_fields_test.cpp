#include "vornic-core/json_fields.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vornic::core {
namespace {

using json::Presence;

struct Part {
  std::string name;
  std::optional<std::uint64_t> size;
};

struct Whole {
  std::uint32_t id = 0;
  std::string label = "preset";
  std::vector<Part> parts;
  std::optional<Part> main;
  std::map<std::string, std::uint32_t> counts;
};

template <class F, json::FieldsOf<Part> P>
void fields(F& f, P& p) {
  f("name", p.name, Presence::Required);
  f("size", p.size, Presence::Optional);
}

template <class F, json::FieldsOf<Whole> W>
void fields(F& f, W& w) {
  f("id", w.id, Presence::Required);
  f("label", w.label, Presence::Optional);
  f("parts", w.parts, Presence::Optional);
  f("main", w.main, Presence::Optional);
  f("counts", w.counts, Presence::Optional);
}

void read_record(json::RecordReader& r, Part& p) { json::read_fields(r, "Part", p); }
void read_record(json::RecordReader& r, Whole& w) { json::read_fields(r, "Whole", w); }
nlohmann::ordered_json to_json_value(const Part& p) { return json::write_fields(p); }
nlohmann::ordered_json to_json_value(const Whole& w) { return json::write_fields(w); }

TEST(JsonFields, OneListReadsAndWrites) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view written;  // compact, in the list's key order; or the exact error text
    bool ok;
  };
  const Case cases[] = {
      {"all keys, written back in list order", R"({"counts":{"b":2,"a":1},"main":{"size":3,"name":"m"},"parts":[{"name":"p"}],"label":"l","id":7})",
       R"({"id":7,"label":"l","parts":[{"name":"p","size":null}],"main":{"name":"m","size":3},"counts":{"a":1,"b":2}})", true},
      {"optional keys absent keep defaults", R"({"id":1})",
       R"({"id":1,"label":"preset","parts":[],"main":null,"counts":{}})", true},
      {"null optional record", R"({"id":1,"main":null})",
       R"({"id":1,"label":"preset","parts":[],"main":null,"counts":{}})", true},
      {"required key missing", R"({"label":"l"})", "missing field `id` at line 1 column 13", false},
      {"required key in a nested record missing", R"({"id":1,"parts":[{"size":1}]})",
       "missing field `name` at line 1 column 27", false},
      {"key given twice", R"({"id":1,"id":2})", "duplicate field `id` at line 1 column 12", false},
      {"wrong type", R"({"id":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 9", false},
      // Only std::optional takes null; an absent key would have kept the default.
      {"null for a plain optional field", R"({"id":1,"label":null})",
       "invalid type: null, expected a string at line 1 column 20", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = json::decode_text<Whole>(c.text);
    ASSERT_EQ(w.has_value(), c.ok) << (w ? "" : w.error().message);
    EXPECT_EQ(w ? to_json_value(*w).dump() : w.error().message, c.written);
  }
}

}  // namespace
}  // namespace vornic::core
