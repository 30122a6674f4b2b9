// The Value tree, its nlohmann bridge and serialisation, and the record reader with its fixed
// error texts.

#include "vornic-core/json.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <utility>

namespace vornic::core::json {

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.bool_ = b;
  return v;
}

// A negative value keeps its two's-complement bits with negative_ set: -1 is stored as
// 0xFFFFFFFFFFFFFFFF.
Value Value::integer(std::int64_t i) {
  Value v;
  v.kind_ = Kind::Integer;
  v.negative_ = i < 0;
  v.int_ = static_cast<std::uint64_t>(i);
  return v;
}

// negative_ stays false, so values above INT64_MAX keep their magnitude.
Value Value::unsigned_integer(std::uint64_t u) {
  Value v;
  v.kind_ = Kind::Integer;
  v.int_ = u;
  return v;
}

Value Value::floating(double d) {
  Value v;
  v.kind_ = Kind::Float;
  v.float_ = d;
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.kind_ = Kind::String;
  v.string_ = std::move(s);
  return v;
}

Value Value::array(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  return v;
}

Value Value::object(std::vector<Member> members) {
  Value v;
  v.kind_ = Kind::Object;
  v.members_ = std::move(members);
  return v;
}

// Kinds that are not numbers give 0.
double Value::as_f64() const {
  if (kind_ == Kind::Float) return float_;
  if (kind_ == Kind::Integer) {
    return negative_ ? static_cast<double>(as_i64()) : static_cast<double>(int_);
  }
  return 0;
}

const Value* Value::find(std::string_view key) const {
  // Searches from the back, so with duplicate keys the last value wins, as in to_nlohmann.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

nlohmann::ordered_json Value::to_nlohmann() const {
  switch (kind_) {
    case Kind::Null: return nullptr;
    case Kind::Bool: return bool_;
    case Kind::Integer:
      if (negative_) return as_i64();
      return int_;
    case Kind::Float: return float_;
    case Kind::String: return string_;
    case Kind::Array: {
      auto j = nlohmann::ordered_json::array();
      for (const Value& item : items_) j.push_back(item.to_nlohmann());
      return j;
    }
    case Kind::Object: {
      auto j = nlohmann::ordered_json::object();
      // ordered_json keeps a key's first position, but a later duplicate replaces its value.
      for (const Member& m : members_) j[m.key] = m.value.to_nlohmann();  // later value wins
      return j;
    }
  }
  return nullptr;
}

namespace {

// Serves both json flavours; members follow the tree's own iteration order, which is sorted for
// nlohmann::json.
template <class Json>
Value from_tree(const Json& j) {
  using T = nlohmann::detail::value_t;
  switch (j.type()) {
    case T::boolean: return Value::boolean(j.template get<bool>());
    case T::number_integer: return Value::integer(j.template get<std::int64_t>());
    case T::number_unsigned: return Value::unsigned_integer(j.template get<std::uint64_t>());
    case T::number_float: return Value::floating(j.template get<double>());
    case T::string: return Value::string(j.template get_ref<const std::string&>());
    case T::array: {
      std::vector<Value> items;
      items.reserve(j.size());
      for (const auto& item : j) items.push_back(from_tree(item));
      return Value::array(std::move(items));
    }
    case T::object: {
      std::vector<Value::Member> members;
      members.reserve(j.size());
      for (auto it = j.begin(); it != j.end(); ++it) {
        members.push_back(Value::Member{it.key(), from_tree(it.value()), {}});
      }
      return Value::object(std::move(members));
    }
    // Binary values become arrays of byte integers, one element per byte.
    case T::binary: {
      std::vector<Value> bytes;
      for (std::uint8_t b : j.get_binary()) bytes.push_back(Value::unsigned_integer(b));
      return Value::array(std::move(bytes));
    }
    // Null and discarded both yield a default-constructed Value.
    case T::null:
    case T::discarded: break;
  }
  return Value();
}

}  // namespace

Value Value::from_nlohmann(const nlohmann::ordered_json& j) { return from_tree(j); }
Value Value::from_nlohmann(const nlohmann::json& j) { return from_tree(j); }

std::string dump_pretty(const nlohmann::ordered_json& j) {
  // Indents by two spaces without forcing ASCII; invalid UTF-8 in strings is replaced by U+FFFD
  // rather than throwing.
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vornic::core::json
