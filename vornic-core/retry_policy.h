#pragma once
// How often a download is tried and how long it pauses between attempts.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace vornic::core {

struct RetryPolicy {
  std::uint32_t max_attempts = 1;
  std::chrono::milliseconds initial_backoff{0};
};

// The pause after failed attempt number `attempt` (1-based): initial_backoff × 2^(attempt − 1).
std::chrono::milliseconds backoff_delay(const RetryPolicy& policy, std::uint32_t attempt);

}  // namespace vornic::core
