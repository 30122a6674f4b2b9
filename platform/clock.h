#pragma once
// The one clock of the launcher: a monotonic reading for expiry and time-outs, the wall clock
// for timestamps, and waits that a stop request cuts short. An interface so tests can drive time
// without sleeping.

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace vornic::platform {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  // Whole seconds since 1970-01-01 UTC; 0 when the clock reads an earlier time.
  virtual std::uint64_t unix_time_secs() const = 0;
  // Milliseconds since 1970-01-01 UTC; a clock that keeps only seconds gives whole seconds.
  virtual std::uint64_t unix_time_millis() const { return unix_time_secs() * 1000; }
  // Waits `d`; returns false early when `stop` is requested.
  virtual bool sleep_for(duration d, std::stop_token stop) const = 0;
};

// The system's wall clock in whole seconds since 1970-01-01 UTC (0 before then), for code that
// is handed no Clock.
std::uint64_t unix_time_secs();

// std::chrono::steady_clock, with waits that a stop request cuts short.
class SteadyClock final : public Clock {
 public:
  time_point now() const override;
  std::uint64_t unix_time_secs() const override;
  std::uint64_t unix_time_millis() const override;
  bool sleep_for(duration d, std::stop_token stop) const override;
};

}  // namespace vornic::platform
