#pragma once
// Text rules of the account commands: white space is Unicode's (names and ".env" lines may carry
// no-break or ideographic spaces); whether text is well-formed UTF-8 is vornic-core's check.

#include <string_view>

#include "vornic-core/lifetime.h"

namespace quenvar::accounts_internal {

// Without the Unicode white space at both ends; a malformed byte is never white space.
std::string_view trim(std::string_view text VORNIC_LIFETIMEBOUND);

}  // namespace quenvar::accounts_internal
