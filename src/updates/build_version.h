#pragma once
// The launcher's own version, as the update check compares it and as its web requests name it.

#include <string_view>

namespace quenvar::updates {

inline constexpr std::string_view kBuildVersion = "0.0.8";
inline constexpr std::string_view kLauncherUserAgent = "Quenvar/0.0.8";

}  // namespace quenvar::updates
