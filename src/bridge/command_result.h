#pragma once
// What a command body answers: a JSON value for the page (null for "nothing"), or one error text
// that the page's call is rejected with unchanged.

#include <nlohmann/json.hpp>

#include "src/bridge/text_result.h"

namespace quenvar {

using CommandResult = TextResult<nlohmann::ordered_json>;

}  // namespace quenvar
