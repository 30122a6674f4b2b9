#pragma once
// Reading of the document's name-only enumerations (install state, account kind): the name as a
// JSON string, or an object whose single key is the name and whose value is null.

#include <span>
#include <string_view>

#include "vornic-core/json.h"

namespace quenvar::config_internal {

namespace json = vornic::core::json;

// On success `index` is the position of the name in `names`. Unknown names fail with
// "unknown variant `x`, expected one of `a`, `b`"; other kinds with "expected string or map".
json::DecodeResult decode_unit_enum(const json::Value& v, std::span<const std::string_view> names,
                                    std::size_t& index);

}  // namespace quenvar::config_internal
