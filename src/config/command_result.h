#pragma once
// What a command body answers: a JSON value for the page, or the exact error text.

#include <nlohmann/json.hpp>

#include "src/config/text_result.h"

namespace quenvar {

using CommandResult = TextResult<nlohmann::ordered_json>;

}  // namespace quenvar
