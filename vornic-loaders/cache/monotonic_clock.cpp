#include "vornic-loaders/cache/monotonic_clock.h"

#include <condition_variable>
#include <mutex>

namespace vornic::loaders {

MonotonicClock::time_point SteadyMonotonicClock::now() const { return std::chrono::steady_clock::now(); }

bool SteadyMonotonicClock::sleep_for(duration d, std::stop_token stop) const {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  const auto deadline = std::chrono::steady_clock::now() + d;
  // Nothing notifies the variable: only the deadline or the stop request end the wait.
  return !cv.wait_until(lock, stop, deadline, [] { return false; }) && !stop.stop_requested();
}

}  // namespace vornic::loaders
