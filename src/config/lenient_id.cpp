#include "src/config/lenient_id.h"

namespace quenvar {

TextResult<std::string> id_string_or_number(const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::String:
      return v.as_string();
    case json::Value::Kind::Integer:
      return v.is_negative() ? i64_to_decimal_string(v.as_i64()) : u64_to_decimal_string(v.as_u64());
    default:
      return text_error(kStringIdValueError);
  }
}

std::string u64_to_decimal_string(std::uint64_t n) { return std::to_string(n); }

std::string i64_to_decimal_string(std::int64_t n) { return std::to_string(n); }

json::DecodeResult decode_value(const json::Value& v, LenientId& out) {
  auto id = id_string_or_number(v);
  if (!id) return tl::unexpected(json::custom_error(v, id.error()));
  out.text = std::move(*id);
  return {};
}

json::DecodeResult decode_value(const json::Value& v, LenientText<std::string>& out) {
  if (out.null_is_none && v.is_null()) {
    out.text.clear();
    return {};
  }
  LenientId id;
  auto r = decode_value(v, id);
  if (r) out.text = std::move(id.text);
  return r;
}

}  // namespace quenvar
