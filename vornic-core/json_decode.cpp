// Typed reads from a Value: the built-in decoders, the record reader, and the fixed texts that
// name what was found ("integer `-1`", "string \"3\"", "map") and what was expected.

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "vornic-core/hex.h"
#include "vornic-core/json.h"
#include "vornic-core/text.h"

namespace vornic::core::json {
namespace {

// Shortest round-trip digits laid out as the reader prints them: plain decimals with ".0" for
// whole numbers up to 16 digits, then "1e300" / "1.5e-7" style.
std::string format_float(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  if (d == 0) return out + "0.0";
  if (sci == "inf" || sci == "nan") return out + std::string(sci == "inf" ? "inf" : "NaN");
  std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  const long exponent = std::strtol(std::string(sci.substr(e_at + 1)).c_str(), nullptr, 10);
  const long length = static_cast<long>(digits.size());
  const long kk = exponent + 1;  // 10^(kk-1) <= |d| < 10^kk
  const long k = kk - length;
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(kk - 1);
  }
  return out;
}

// A string quoted and escaped the way the reader shows it inside its messages: its first
// kQuotedBodyLimit bytes at most, whole characters, so a huge value never makes a huge text.
std::string debug_quote(std::string_view whole) {
  const std::string_view s = leading_text(whole);
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    unsigned code = c;
    bool control = c < 0x20 || c == 0x7F;
    // C1 controls (U+0080..U+009F) arrive as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      code = static_cast<unsigned char>(s[++i]);
      control = true;
    }
    if (!control) {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\u{";
    if (code >= 0x10) out += hex_digit(code >> 4, HexCase::Lower);
    out += hex_digit(code, HexCase::Lower);
    out += '}';
  }
  return out + "\"";
}

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Integer:
      return "integer `" + (v.is_negative() ? std::to_string(v.as_i64()) : std::to_string(v.as_u64())) +
             "`";
    case Value::Kind::Float: return "floating point `" + format_float(v.as_f64()) + "`";
    case Value::Kind::String: return "string " + debug_quote(v.as_string());
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return "null";
}

// What describe() says without the value itself.
std::string kind_name(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "boolean";
    case Value::Kind::Integer: return "integer";
    case Value::Kind::Float: return "floating point";
    case Value::Kind::String: return "string";
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return "null";
}

template <class U>
DecodeResult decode_unsigned(const Value& v, U& out, std::string_view name) {
  if (v.kind() != Value::Kind::Integer) return tl::unexpected(invalid_type(v, name));
  if (v.is_negative() || v.as_u64() > std::numeric_limits<U>::max()) {
    return tl::unexpected(invalid_value(v, name));
  }
  out = static_cast<U>(v.as_u64());
  return {};
}

template <class S>
DecodeResult decode_signed(const Value& v, S& out, std::string_view name) {
  if (v.kind() != Value::Kind::Integer) return tl::unexpected(invalid_type(v, name));
  bool fits = v.is_negative() ? v.as_i64() >= std::numeric_limits<S>::min()
                              : v.as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<S>::max());
  if (!fits) return tl::unexpected(invalid_value(v, name));
  out = static_cast<S>(v.as_i64());
  return {};
}

}  // namespace

DecodeError invalid_type(const Value& found, std::string_view expected) {
  return DecodeError{"invalid type: " + describe(found) + ", expected " + std::string(expected), found.end(),
                     "invalid type: " + kind_name(found) + ", expected " + std::string(expected), {}};
}

DecodeError invalid_value(const Value& found, std::string_view expected) {
  return DecodeError{"invalid value: " + describe(found) + ", expected " + std::string(expected), found.end(),
                     "invalid value: " + kind_name(found) + ", expected " + std::string(expected), {}};
}

DecodeError custom_error(const Value& at, std::string message) {
  // A decoder's own text may quote what it found.
  return DecodeError{std::move(message), at.end(), "invalid value", {}};
}

DecodeResult decode_value(const Value& v, bool& out) {
  if (v.kind() != Value::Kind::Bool) return tl::unexpected(invalid_type(v, "a boolean"));
  out = v.as_bool();
  return {};
}

DecodeResult decode_value(const Value& v, std::uint8_t& out) { return decode_unsigned(v, out, "u8"); }
DecodeResult decode_value(const Value& v, std::uint16_t& out) { return decode_unsigned(v, out, "u16"); }
DecodeResult decode_value(const Value& v, std::uint32_t& out) { return decode_unsigned(v, out, "u32"); }
DecodeResult decode_value(const Value& v, std::uint64_t& out) { return decode_unsigned(v, out, "u64"); }
DecodeResult decode_value(const Value& v, std::int32_t& out) { return decode_signed(v, out, "i32"); }
DecodeResult decode_value(const Value& v, std::int64_t& out) { return decode_signed(v, out, "i64"); }

DecodeResult decode_value(const Value& v, double& out) {
  if (v.kind() != Value::Kind::Integer && v.kind() != Value::Kind::Float) {
    return tl::unexpected(invalid_type(v, "f64"));
  }
  out = v.as_f64();
  return {};
}

DecodeResult decode_value(const Value& v, std::string& out) {
  if (v.kind() != Value::Kind::String) return tl::unexpected(invalid_type(v, "a string"));
  out = v.as_string();
  return {};
}

DecodeResult decode_value(const Value& v, Value& out) {
  out = v;
  return {};
}

DecodeResult decode_value(const Value& v, nlohmann::ordered_json& out) {
  out = v.to_nlohmann();
  return {};
}

DecodeResult decode_value(const Value& v, nlohmann::json& out) {
  out = nlohmann::json(v.to_nlohmann());
  return {};
}

void RecordReader::record(std::string_view name) {
  name_ = name;
  if (error_) return;
  if (value_.kind() != Value::Kind::Object && value_.kind() != Value::Kind::Array) {
    error_ = invalid_type(value_, "struct " + name_);
  }
}

// Every call counts as one field, so a short array can later say how many the record has.
const Value* RecordReader::next(std::string_view key, bool required) {
  const std::size_t field = index_++;
  current_key_ = key;
  if (error_ || missing_element_) return nullptr;
  if (value_.kind() == Value::Kind::Array) {
    if (field < value_.items().size()) return &value_.items()[field];
    if (required) missing_element_ = field;
    return nullptr;
  }
  if (value_.kind() != Value::Kind::Object) {
    error_ = invalid_type(value_, name_.empty() ? "a map" : "struct " + name_);
    return nullptr;
  }
  const Value::Member* found = nullptr;
  for (const Value::Member& m : value_.members()) {
    if (m.key != key) continue;
    if (found) {
      error_ = DecodeError{"duplicate field `" + std::string(key) + "`", m.key_end, {}, {}};
      return nullptr;
    }
    found = &m;
  }
  if (found) return &found->value;
  if (required) error_ = DecodeError{"missing field `" + std::string(key) + "`", value_.end(), {}, {}};
  return nullptr;
}

DecodeResult RecordReader::finish() {
  if (error_) return tl::unexpected(std::move(*error_));
  if (missing_element_) {
    return tl::unexpected(DecodeError{"invalid length " + std::to_string(*missing_element_) +
                                          ", expected struct " + name_ + " with " +
                                          std::to_string(index_) +
                                          (index_ == 1 ? " element" : " elements"),
                                      value_.end(), {}, {}});
  }
  if (value_.kind() == Value::Kind::Array && index_ < value_.items().size()) {
    return tl::unexpected(DecodeError{"invalid length " + std::to_string(value_.items().size()) +
                                          ", expected fewer elements in array",
                                      value_.end(), {}, {}});
  }
  return {};
}

Error to_error(const DecodeError& e, bool with_position) {
  std::string message = e.message;
  if (with_position && e.where.known()) {
    message += " at line " + std::to_string(e.where.line) + " column " +
               std::to_string(e.where.column);
  }
  return Error{ErrorKind::Json, std::move(message)};
}

Error to_value_free_error(const DecodeError& e, bool with_position) {
  DecodeError quiet = e;
  if (!e.value_free.empty()) quiet.message = e.value_free;
  if (!e.field.empty()) quiet.message += " in field `" + e.field + "`";
  return to_error(quiet, with_position);
}

}  // namespace vornic::core::json
