#include "src/config/internal/unit_enum.h"

#include <string>

#include "vornic-core/text.h"

namespace quenvar::config_internal {

namespace {

json::DecodeResult find_name(const json::Value& at, const std::string& name,
                             std::span<const std::string_view> names, std::size_t& index) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      index = i;
      return {};
    }
  }
  std::string message = "unknown variant `" + std::string(vornic::core::leading_text(name)) + "`, expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) message += ", ";
    message += "`" + std::string(names[i]) + "`";
  }
  return tl::unexpected(json::custom_error(at, std::move(message)));
}

}  // namespace

json::DecodeResult decode_unit_enum(const json::Value& v, std::span<const std::string_view> names,
                                    std::size_t& index) {
  if (v.kind() == json::Value::Kind::String) return find_name(v, v.as_string(), names, index);
  if (v.kind() != json::Value::Kind::Object) return tl::unexpected(json::invalid_type(v, "string or map"));
  if (v.members().size() != 1) return tl::unexpected(json::invalid_value(v, "map with a single key"));
  const json::Value::Member& only = v.members().front();
  if (!only.value.is_null()) return tl::unexpected(json::invalid_type(only.value, "unit"));
  return find_name(v, only.key, names, index);
}

}  // namespace quenvar::config_internal
