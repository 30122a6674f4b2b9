#pragma once
// The offline identity of a player name: the name checks and the name's version-5 UUID.

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace quenvar::launch {

// The UUID of "OfflinePlayer:{name}" (SHA-1, version 5, 8-4-4-4-12 lower-case hex), or
// "认证失败: {reason}" for an empty name, a name of other than 3 to 16 bytes, or one with a
// character that is not a letter, digit or "_".
tl::expected<std::string, std::string> offline_identity_uuid(std::string_view name);

}  // namespace quenvar::launch
