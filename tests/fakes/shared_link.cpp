#include "tests/fakes/shared_link.h"

namespace vornic::fakes {

std::chrono::steady_clock::time_point SharedLink::reserve(std::size_t n) {
  std::lock_guard lock(mutex_);
  if (!started_) {
    started_ = true;
    start_ = std::chrono::steady_clock::now();
  }
  reserved_ += n;
  auto due = std::chrono::microseconds(reserved_ * 1'000'000 / rate_);
  return start_ + due;
}

}  // namespace vornic::fakes
