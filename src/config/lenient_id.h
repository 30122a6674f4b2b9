#pragma once
// The one lenient id rule of the configuration: group ids may arrive as JSON strings or JSON
// integers (the page and older files wrote both) and are always kept, and written, as text.

#include <cstdint>
#include <string>

#include "src/bridge/text_result.h"
#include "vornic-core/json.h"

namespace quenvar {

namespace json = vornic::core::json;

inline constexpr const char* kStringIdValueError =
    "data did not match any variant of untagged enum StringIdValue";

// A string unchanged, a non-negative integer as its digits, a negative one with "-"; anything
// else fails with kStringIdValueError.
TextResult<std::string> id_string_or_number(const json::Value& v);

std::string u64_to_decimal_string(std::uint64_t n);
std::string i64_to_decimal_string(std::int64_t n);

// A field read by `id_string_or_number`. Records hold the plain text; this wrapper only carries
// the rule into the record reader.
struct LenientId {
  std::string text;
};
json::DecodeResult decode_value(const json::Value& v, LenientId& out);

// A text field of a record's field list (vornic-core/json_fields.h) read by the same rule and
// written as plain text: `f("id", lenient_id(m.id), json::Presence::Required)`. With
// `null_is_none` a null reads as no id (empty text), as the selected group allows.
template <class S>
struct LenientText {
  S& text;
  bool null_is_none = false;
};
template <class S>
LenientText<S> lenient_id(S& text, bool null_is_none = false) {
  return LenientText<S>{text, null_is_none};
}
json::DecodeResult decode_value(const json::Value& v, LenientText<std::string>& out);
inline nlohmann::ordered_json to_json_value(const LenientText<const std::string>& t) { return t.text; }

}  // namespace quenvar
