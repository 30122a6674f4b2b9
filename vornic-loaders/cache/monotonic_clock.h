#pragma once
// The monotonic clock the loader caches read for expiry and their cleanup sleeps on. An
// interface so tests can drive expiry and the cleanup's waits without sleeping.

#include <chrono>
#include <stop_token>

namespace vornic::loaders {

class MonotonicClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~MonotonicClock() = default;
  virtual time_point now() const = 0;
  // Waits `d`; returns false early when `stop` is requested.
  virtual bool sleep_for(duration d, std::stop_token stop) const = 0;
};

// std::chrono::steady_clock, with waits that a stop request cuts short.
class SteadyMonotonicClock final : public MonotonicClock {
 public:
  time_point now() const override;
  bool sleep_for(duration d, std::stop_token stop) const override;
};

}  // namespace vornic::loaders
