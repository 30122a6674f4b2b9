#pragma once
// What a command body answers: a JSON value for the page (null for "nothing"), or one error text
// that the page's call is rejected with unchanged.

#include <string>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace quenvar {

using CommandResult = tl::expected<nlohmann::ordered_json, std::string>;

}  // namespace quenvar
