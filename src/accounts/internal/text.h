#pragma once
// Text rules of the account commands: white space is Unicode's (names and ".env" lines may carry
// no-break or ideographic spaces), and text is UTF-8 that must be well formed.

#include <string_view>

#include "vornic-core/lifetime.h"

namespace quenvar::accounts_internal {

// Without the Unicode white space at both ends; a malformed byte is never white space.
std::string_view trim(std::string_view text VORNIC_LIFETIMEBOUND);
bool is_valid_utf8(std::string_view text);

}  // namespace quenvar::accounts_internal
