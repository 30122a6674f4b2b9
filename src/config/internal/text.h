#pragma once
// Text rules shared by the configuration layer: trimming and blankness use Unicode white space,
// as names typed by users or servers may carry ideographic or no-break spaces.

#include <string_view>

#include "vornic-core/lifetime.h"

namespace quenvar::config_internal {

std::string_view trim(std::string_view text VORNIC_LIFETIMEBOUND);
// Empty, or white space only.
bool is_blank(std::string_view text);

}  // namespace quenvar::config_internal
