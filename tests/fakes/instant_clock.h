#pragma once
// A clock whose sleeps end at once: each moves the time by its length and is recorded. For code
// that polls on an interval, so a five-minute time limit passes without waiting. A stop request
// still ends a sleep with false, as the real clock does.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <vector>

#include "platform/clock.h"

namespace vornic::fakes {

class InstantClock final : public platform::Clock {
 public:
  time_point now() const override {
    std::lock_guard lock(m_);
    return now_;
  }
  std::uint64_t unix_time_secs() const override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count());
  }
  bool sleep_for(duration d, std::stop_token stop) const override {
    if (stop.stop_requested()) return false;
    std::lock_guard lock(m_);
    sleeps_.push_back(d);
    now_ += d;
    return true;
  }
  std::vector<duration> sleeps() const {
    std::lock_guard lock(m_);
    return sleeps_;
  }

 private:
  mutable std::mutex m_;
  mutable time_point now_ = time_point{} + std::chrono::hours(100);
  mutable std::vector<duration> sleeps_;
};

}  // namespace vornic::fakes
