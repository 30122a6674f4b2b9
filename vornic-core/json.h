#pragma once
// Strict JSON record layer: a parsed tree that remembers where each value ended and keeps
// repeated keys, and typed reads by key that fail with the reader's fixed texts
// ("missing field `id`", "duplicate field `id`", "invalid type: string \"3\", expected u32").
//
// Reading a record:
//   void read_record(json::RecordReader& r, Account& a) {   // found by ADL
//     r.record("Account");                 // the name used in "expected struct Account"
//     r.required("id", a.id);              // absent -> "missing field `id`"
//     r.optional("avatar", a.avatar);      // absent -> keeps the default already in `a`
//   }                                      //  (a std::optional field also takes null)
//   Result<Account> acc = json::decode_text<Account>(text);  // errors end " at line L column C"
//
// Other types take part through an ADL overload
//   Result<void> decode_value(const json::Value& v, T& out);
// and may build their errors with invalid_type / invalid_value / custom_error below.
// Writers use nlohmann::ordered_json (keys in the record's own order) and dump_pretty.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornic-core/error.h"

namespace vornic::core::json {

// Line and column (1-based) of the last character of a value in its source text; 0/0 for a
// value that did not come from text.
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
  bool known() const { return line != 0; }
};

class Value {
 public:
  enum class Kind { Null, Bool, Integer, Float, String, Array, Object };
  struct Member;

  Value() = default;  // null
  static Value boolean(bool b);
  static Value integer(std::int64_t i);
  static Value unsigned_integer(std::uint64_t u);
  static Value floating(double d);
  static Value string(std::string s);
  static Value array(std::vector<Value> items);
  static Value object(std::vector<Member> members);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool as_bool() const { return bool_; }
  // An integer keeps its sign: negative ones are read through as_i64, others through as_u64.
  bool is_negative() const { return negative_; }
  std::int64_t as_i64() const { return static_cast<std::int64_t>(int_); }
  std::uint64_t as_u64() const { return int_; }
  double as_f64() const;  // any number
  const std::string& as_string() const { return string_; }
  const std::vector<Value>& items() const { return items_; }
  // Object members in text order; a key given twice appears twice.
  const std::vector<Member>& members() const { return members_; }
  // The last member with this key, or nullptr (a map keeps the later value).
  const Value* find(std::string_view key) const;

  Position end() const { return end_; }
  void set_end(Position p) { end_ = p; }

  // Plain tree for code that does not read records (remote documents passed through).
  nlohmann::ordered_json to_nlohmann() const;
  static Value from_nlohmann(const nlohmann::ordered_json& j);
  static Value from_nlohmann(const nlohmann::json& j);

 private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  bool negative_ = false;
  std::uint64_t int_ = 0;
  double float_ = 0;
  std::string string_;
  std::vector<Value> items_;
  std::vector<Member> members_;
  Position end_;
};

struct Value::Member {
  std::string key;
  Value value;
  Position key_end;  // where the key's closing quote stands
};

// Parses one JSON document (RFC 8259; trailing white space allowed, nothing else after it).
// Syntax errors read like "expected value at line 1 column 1", "EOF while parsing an object at
// line 3 column 0", "trailing characters at line 1 column 5" (columns count bytes; at the end of
// the text the column is that of the last character, 0 right after a newline). Nesting is
// limited to 127 levels ("recursion limit exceeded"); strings must be well-formed UTF-8 ("invalid
// unicode code point"). Integers that fit u64 (or i64 when negative) stay integers; fractions,
// exponents, "-0" and larger integers become floating point.
Result<Value> parse(std::string_view text);

// Serialises with two-space indentation and raw UTF-8 (only the mandatory escapes).
std::string dump_pretty(const nlohmann::ordered_json& j);

// A decoding failure before it is turned into an Error: the text and where it was found.
struct DecodeError {
  std::string message;
  Position where;
  // The message without the value found ("invalid type: string, expected u32"); empty when the
  // message quotes no value.
  std::string value_free;
  // The key of the innermost record field whose value failed; empty when none did.
  std::string field;
};

// "invalid type: string \"3\", expected u32" (the found part names the value as the reader does:
// null, boolean `true`, integer `-1`, floating point `1.5`, string "x", sequence, map).
DecodeError invalid_type(const Value& found, std::string_view expected);
// "invalid value: integer `-1`, expected u32"
DecodeError invalid_value(const Value& found, std::string_view expected);
DecodeError custom_error(const Value& at, std::string message);

using DecodeResult = tl::expected<void, DecodeError>;

// Built-in decoders. Integers refuse fractions and out-of-range values; "expected" names are
// "a boolean", u8, u16, u32, u64, i32, i64, f64, "a string", "a sequence", "a map".
DecodeResult decode_value(const Value& v, bool& out);
DecodeResult decode_value(const Value& v, std::uint8_t& out);
DecodeResult decode_value(const Value& v, std::uint16_t& out);
DecodeResult decode_value(const Value& v, std::uint32_t& out);
DecodeResult decode_value(const Value& v, std::uint64_t& out);
DecodeResult decode_value(const Value& v, std::int32_t& out);
DecodeResult decode_value(const Value& v, std::int64_t& out);
DecodeResult decode_value(const Value& v, double& out);
DecodeResult decode_value(const Value& v, std::string& out);
DecodeResult decode_value(const Value& v, Value& out);
DecodeResult decode_value(const Value& v, nlohmann::json& out);
DecodeResult decode_value(const Value& v, nlohmann::ordered_json& out);

class RecordReader;

template <class T>
concept Record = requires(RecordReader& r, T& t) { read_record(r, t); };

template <class T>
DecodeResult decode_value(const Value& v, std::optional<T>& out);
template <class T>
DecodeResult decode_value(const Value& v, std::vector<T>& out);
template <class T>
DecodeResult decode_value(const Value& v, std::map<std::string, T>& out);
template <Record T>
DecodeResult decode_value(const Value& v, T& out);

// Reads one record from an object, or from an array of its values in field order (each
// required/optional call takes the next element; an optional field past the array's end keeps
// its default). The first error wins; later calls do nothing. In an object a key the record
// reads must appear once ("duplicate field `k`" at the repeated key); other keys are skipped.
class RecordReader {
 public:
  explicit RecordReader(const Value& v) : value_(v) {}

  // Names the record for "expected struct {name}" and checks that the value is a map or an array.
  void record(std::string_view name);

  template <class T>
  void required(std::string_view key, T& out) {
    if (const Value* v = next(key, /*required=*/true)) take(*v, out);
  }
  // Absent: `out` keeps its value. Null: allowed only when T is std::optional (becomes nullopt).
  template <class T>
  void optional(std::string_view key, T& out) {
    if (const Value* v = next(key, /*required=*/false)) take(*v, out);
  }
  // Marks the record failed with a message of the caller's own (for checks across fields).
  void fail(DecodeError e) {
    if (ok()) error_ = std::move(e);
  }
  bool ok() const { return !error_ && !missing_element_; }

  // Returns the first error; an array shorter than the record's required fields fails with
  // "invalid length 1, expected struct Foo with 3 elements", a longer one with
  // "invalid length 4, expected fewer elements in array".
  DecodeResult finish();

 private:
  const Value* next(std::string_view key, bool required);
  template <class T>
  void take(const Value& v, T& out) {
    if (error_) return;
    if (auto r = decode_value(v, out); !r) {
      error_ = std::move(r.error());
      if (error_->field.empty()) error_->field = current_key_;
    }
  }

  const Value& value_;
  std::string current_key_;  // the key next() was last asked for
  std::string name_;
  std::size_t index_ = 0;  // fields asked for so far (the next array element)
  std::optional<std::size_t> missing_element_;  // first required field past a short array's end
  std::optional<DecodeError> error_;
};

template <class T>
DecodeResult decode_value(const Value& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (auto r = decode_value(v, inner); !r) return r;
  out = std::move(inner);
  return {};
}

template <class T>
DecodeResult decode_value(const Value& v, std::vector<T>& out) {
  if (v.kind() != Value::Kind::Array) return tl::unexpected(invalid_type(v, "a sequence"));
  std::vector<T> result;
  result.reserve(v.items().size());
  for (const Value& item : v.items()) {
    T t{};
    if (auto r = decode_value(item, t); !r) return r;
    result.push_back(std::move(t));
  }
  out = std::move(result);
  return {};
}

template <class T>
DecodeResult decode_value(const Value& v, std::map<std::string, T>& out) {
  if (v.kind() != Value::Kind::Object) return tl::unexpected(invalid_type(v, "a map"));
  std::map<std::string, T> result;
  for (const Value::Member& m : v.members()) {
    T t{};
    if (auto r = decode_value(m.value, t); !r) return r;
    result[m.key] = std::move(t);  // a repeated key keeps the later value
  }
  out = std::move(result);
  return {};
}

template <Record T>
DecodeResult decode_value(const Value& v, T& out) {
  RecordReader reader(v);
  read_record(reader, out);
  return reader.finish();
}

// Turns a decoding failure into an Error of kind Json; with `with_position` (text read from a
// file or a response) " at line L column C" is appended when the position is known.
Error to_error(const DecodeError& e, bool with_position);
// The same, but quoting no value: the value-free message and the field's name (for logs, where a
// secret typed into the wrong field must not land).
Error to_value_free_error(const DecodeError& e, bool with_position);

// Decodes a value that did not come from a file: no position in the message.
template <class T>
Result<T> decode(const Value& v) {
  T out{};
  if (auto r = decode_value(v, out); !r) return tl::unexpected(to_error(r.error(), false));
  return out;
}

// Parses and decodes text; every error ends with " at line L column C". With `value_free` a
// decoding error quotes no value (to_value_free_error).
template <class T>
Result<T> decode_text(std::string_view text, bool value_free = false) {
  auto parsed = parse(text);
  if (!parsed) return tl::unexpected(parsed.error());
  T out{};
  if (auto r = decode_value(*parsed, out); !r) {
    return tl::unexpected(value_free ? to_value_free_error(r.error(), true) : to_error(r.error(), true));
  }
  return out;
}

}  // namespace vornic::core::json
