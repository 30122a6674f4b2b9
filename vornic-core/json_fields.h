#pragma once
// One list of a record's keys drives both its reading and its writing, so the two cannot drift
// apart. A record lists its fields once, in file order, beside the record (found by ADL):
//   template <class F, json::FieldsOf<Account> A>
//   void fields(F& f, A& a) {
//     f("id", a.id, json::Presence::Required);
//     f("avatar", a.avatar, json::Presence::Optional);
//   }
//   void read_record(json::RecordReader& r, Account& a) { json::read_fields(r, "Account", a); }
//   nlohmann::ordered_json to_json_value(const Account& a) { return json::write_fields(a); }
// A field may also be a small wrapper value with its own decode_value and to_json_value (a
// field read by a rule of its own); the reader and writer take it by value.

#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornic-core/json.h"

namespace vornic::core::json {

// Required: absent fails with "missing field `k`". Optional: absent keeps the field's default.
enum class Presence { Required, Optional };

// `P` is the record `R`, or the record seen through a const reference (the writer's side).
template <class P, class R>
concept FieldsOf = std::same_as<std::remove_const_t<P>, R>;

// Reads each listed field through a RecordReader.
class FieldReader {
 public:
  explicit FieldReader(RecordReader& r) : r_(r) {}
  template <class T>
  void operator()(std::string_view key, T&& value, Presence presence) {
    if (presence == Presence::Required) {
      r_.required(key, value);
    } else {
      r_.optional(key, value);
    }
  }

 private:
  RecordReader& r_;
};

namespace fields_detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {};
}  // namespace fields_detail

// A field's value as written: plain values as they are, lists and maps item by item, an empty
// std::optional as null, a record (or wrapper) through its to_json_value.
template <class T>
nlohmann::ordered_json field_json(const T& value) {
  if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string> ||
                std::is_same_v<T, nlohmann::ordered_json> || std::is_same_v<T, nlohmann::json>) {
    return value;
  } else if constexpr (std::is_same_v<T, Value>) {
    return value.to_nlohmann();
  } else if constexpr (fields_detail::IsVector<T>::value) {
    nlohmann::ordered_json j = nlohmann::ordered_json::array();
    for (const auto& item : value) j.push_back(field_json(item));
    return j;
  } else if constexpr (fields_detail::IsTextMap<T>::value) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [key, item] : value) j[key] = field_json(item);
    return j;
  } else if constexpr (fields_detail::IsOptional<T>::value) {
    return value ? field_json(*value) : nlohmann::ordered_json(nullptr);
  } else {
    return to_json_value(value);
  }
}

// Writes each listed field, in list order, into one JSON object.
class FieldWriter {
 public:
  explicit FieldWriter(nlohmann::ordered_json& j) : j_(j) {}
  template <class T>
  void operator()(std::string_view key, const T& value, Presence) {
    j_[std::string(key)] = field_json(value);
  }

 private:
  nlohmann::ordered_json& j_;
};

// Names the record for "expected struct {record}" and reads its listed fields.
template <class T>
void read_fields(RecordReader& r, std::string_view record, T& out) {
  r.record(record);
  FieldReader reader(r);
  fields(reader, out);
}

template <class T>
nlohmann::ordered_json write_fields(const T& in) {
  nlohmann::ordered_json j;
  FieldWriter writer(j);
  fields(writer, in);
  return j;
}

}  // namespace vornic::core::json
