#pragma once
// A monotonic clock the test moves by hand. Each sleep is recorded and then held until the test
// releases it, so a cleanup loop runs one step at a time and never waits for real.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <vector>

#include "platform/clock.h"

namespace vornic::fakes {

class HeldClock final : public platform::Clock {
 public:
  // Far from the epoch, so instants an hour back are still valid.
  HeldClock() : now_(time_point{} + std::chrono::hours(100)) {}

  time_point now() const override {
    std::lock_guard lock(m_);
    return now_;
  }

  std::uint64_t unix_time_secs() const override {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count());
  }

  bool sleep_for(duration d, std::stop_token stop) const override {
    std::unique_lock lock(m_);
    const std::size_t mine = sleeps_.size();
    sleeps_.push_back(d);
    cv_.notify_all();
    cv_.wait(lock, stop, [&] { return released_ > mine; });
    return !stop.stop_requested() || released_ > mine;
  }

  void advance(duration d) {
    std::lock_guard lock(m_);
    now_ += d;
  }

  // Waits until the sleeper has asked for its n-th sleep (1-based) and gives its length.
  duration wait_for_sleep(std::size_t n) const {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return sleeps_.size() >= n; });
    return sleeps_[n - 1];
  }

  // Ends the oldest held sleep, moving the clock by its length first.
  void release_sleep() {
    std::lock_guard lock(m_);
    now_ += sleeps_[released_];
    ++released_;
    cv_.notify_all();
  }

 private:
  mutable std::mutex m_;
  mutable std::condition_variable_any cv_;
  time_point now_;
  mutable std::vector<duration> sleeps_;
  std::size_t released_ = 0;
};

}  // namespace vornic::fakes
