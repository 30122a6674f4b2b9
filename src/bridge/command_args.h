#pragma once
// The arguments of one command call and their decoding by key, with the bridge's error texts:
//   "invalid args `{key}` for command `{command}`: {error}"
// where {error} is "command {command} missing required key {key}" for a missing required key,
// the JSON reader's description for a value of the wrong type or out of range, and
// "command {command} expected a value for key {key} but the IPC call used a bytes payload" when
// the page sent raw bytes instead of a JSON object.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <tl/expected.hpp>

#include "vornic-core/json.h"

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

// Decodes `key` as T through the JSON record layer. std::optional<U> makes the key optional:
// absent or null is nothing. Any other type makes it required.
template <class T>
tl::expected<T, std::string> decode_arg(std::string_view command, const CommandArgs& args,
                                        std::string_view key) {
  if (args.is_bytes()) return tl::unexpected(detail::bytes_payload_error(command, key));
  const vornic::core::json::Value* v = args.find(key);
  T out{};
  if (!v) {
    if constexpr (detail::IsOptional<T>::value) {
      return out;
    } else {
      return tl::unexpected(detail::missing_key_error(command, key));
    }
  }
  if (auto r = decode_value(*v, out); !r) {
    return tl::unexpected(detail::argument_error(command, key, r.error().message));
  }
  return out;
}

}  // namespace quenvar
