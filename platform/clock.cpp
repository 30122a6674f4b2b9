#include "platform/clock.h"

#include <condition_variable>
#include <mutex>

namespace vornic::platform {

Clock::time_point SteadyClock::now() const { return std::chrono::steady_clock::now(); }

std::uint64_t SteadyClock::unix_time_secs() const { return platform::unix_time_secs(); }

std::uint64_t SteadyClock::unix_time_millis() const {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::uint64_t unix_time_secs() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

bool SteadyClock::sleep_for(duration d, std::stop_token stop) const {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  const auto deadline = std::chrono::steady_clock::now() + d;
  // Nothing notifies the variable: only the deadline or the stop request end the wait.
  return !cv.wait_until(lock, stop, deadline, [] { return false; }) && !stop.stop_requested();
}

}  // namespace vornic::platform
