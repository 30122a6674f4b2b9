#pragma once

#include <chrono>
#include <cstdint>

namespace quenvar::config_internal {

// Whole seconds since 1970-01-01 UTC; 0 when the clock reads an earlier time.
inline std::uint64_t unix_time_secs() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

}  // namespace quenvar::config_internal
