// Feeds arbitrary bytes to the JSON parser and record reader. Besides crashes, it checks that
// what the parser accepts survives a write and a second read unchanged, since stored records
// are read back from what the writers produced.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/json.h"

namespace {

namespace json = vornic::core::json;

struct Entry {
  std::uint32_t id = 0;
  std::optional<std::string> name;
  std::vector<double> values;
  std::map<std::string, std::int64_t> counts;
  bool flag = false;
};

void read_record(json::RecordReader& r, Entry& e) {
  r.record("Entry");
  r.required("id", e.id);
  r.optional("name", e.name);
  r.optional("values", e.values);
  r.optional("counts", e.counts);
  r.optional("flag", e.flag);
}

struct Document {
  std::vector<Entry> entries;
  std::optional<Entry> first;
};

void read_record(json::RecordReader& r, Document& d) {
  r.record("Document");
  r.required("entries", d.entries);
  r.optional("first", d.first);
}

void check_round_trip(const json::Value& value, const std::string& text) {
  auto again = json::parse(text);
  if (!again || again->to_nlohmann() != value.to_nlohmann()) {
    std::fprintf(stderr, "round trip changed the document: %s -> %s\n", text.c_str(),
                 again ? json::dump_pretty(again->to_nlohmann()).c_str()
                       : again.error().message.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)json::decode_text<Document>(input);
  (void)json::decode_text<Entry>(input);
  auto value = json::parse(input);
  if (!value) return 0;
  (void)json::decode<Document>(*value);
  check_round_trip(*value, json::dump_pretty(value->to_nlohmann()));
  return 0;
}
