#include "vornic-core/retry_policy.h"

namespace vornic::core {

std::chrono::milliseconds backoff_delay(const RetryPolicy& policy, std::uint32_t attempt) {
  if (attempt == 0) return std::chrono::milliseconds(0);
  std::uint32_t shift = std::min<std::uint32_t>(attempt - 1, 30);
  return policy.initial_backoff * (std::int64_t{1} << shift);
}

}  // namespace vornic::core
