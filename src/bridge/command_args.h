#pragma once
// The arguments of one command call and their decoding by key, with the bridge's error texts:
//   "invalid args `{key}` for command `{command}`: {error}"
// where {error} is "command {command} missing required key {key}" for a missing required key,
// the JSON reader's description for a value of the wrong type or out of range, and
// "command {command} expected a value for key {key} but the IPC call used a bytes payload" when
// the page sent raw bytes instead of a JSON object. A command with many arguments decodes them
// into a record of its own by key (decode_args), through the record's field list.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <tl/expected.hpp>

#include "vornic-core/json.h"
#include "vornic-core/json_fields.h"

namespace quenvar {

class CommandArgs {
 public:
  CommandArgs() = default;  // an empty object
  static CommandArgs from_json(vornic::core::json::Value object);
  static CommandArgs from_bytes(std::string bytes);

  bool is_bytes() const { return std::holds_alternative<std::string>(value_); }
  // The value of `key` (exact, case-sensitive), or nullptr when absent or when the arguments
  // are not an object.
  const vornic::core::json::Value* find(std::string_view key) const;

 private:
  std::variant<vornic::core::json::Value, std::string> value_;
};

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

std::string argument_error(std::string_view command, std::string_view key, std::string_view error);
std::string bytes_payload_error(std::string_view command, std::string_view key);
std::string missing_key_error(std::string_view command, std::string_view key);
}  // namespace detail

namespace detail {
// Decodes the value of `key` into `out`, or returns the error text. Absent (or null, when
// `null_is_absent`) leaves `out` as it is, which is an error only for a required key.
template <class T>
std::optional<std::string> decode_key(std::string_view command, const CommandArgs& args, std::string_view key,
                                      T& out, bool required, bool null_is_absent) {
  if (args.is_bytes()) return bytes_payload_error(command, key);
  const vornic::core::json::Value* v = args.find(key);
  if (!v || (null_is_absent && v->is_null())) {
    if (required) return missing_key_error(command, key);
    return std::nullopt;
  }
  if (auto r = decode_value(*v, out); !r) return argument_error(command, key, r.error().message);
  return std::nullopt;
}
}  // namespace detail

// Decodes `key` as T through the JSON record layer. std::optional<U> makes the key optional:
// absent or null is nothing. Any other type makes it required.
template <class T>
tl::expected<T, std::string> decode_arg(std::string_view command, const CommandArgs& args,
                                        std::string_view key) {
  T out{};
  if (auto error = detail::decode_key(command, args, key, out, !detail::IsOptional<T>::value, false)) {
    return tl::unexpected(std::move(*error));
  }
  return out;
}

// Reads a command's arguments into a record through the record's field list
// (vornic-core/json_fields.h), key by key in list order; the first failure wins. A
// Presence::Optional key that is absent or null keeps the field's default.
class ArgsFieldReader {
 public:
  ArgsFieldReader(std::string_view command, const CommandArgs& args) : command_(command), args_(args) {}
  template <class T>
  void operator()(std::string_view key, T&& value, vornic::core::json::Presence presence) {
    if (error_) return;
    const bool required = presence == vornic::core::json::Presence::Required;
    error_ = detail::decode_key(command_, args_, key, value, required, !required);
  }
  std::optional<std::string>& error() { return error_; }

 private:
  std::string_view command_;
  const CommandArgs& args_;
  std::optional<std::string> error_;
};

// Decodes the whole argument object into R, whose field list is found by ADL.
template <class R>
tl::expected<R, std::string> decode_args(std::string_view command, const CommandArgs& args) {
  R out{};
  ArgsFieldReader reader(command, args);
  fields(reader, out);
  if (reader.error()) return tl::unexpected(std::move(*reader.error()));
  return out;
}

}  // namespace quenvar
