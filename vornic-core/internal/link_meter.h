#pragma once
// The body bytes every transfer of one client moved over the last minimum-speed window. File
// bodies are held to the floor through it rather than each on its own: downloads that share a
// slow link each move little, yet the link as a whole is live, while a link on which every
// transfer only drips moves less than the floor in all.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace vornic::core::internal {

class LinkMeter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LinkMeter(Clock::duration window);

  // Both may be called from any thread: one client serves transfer loops on several at once.
  void add(std::uint64_t bytes, Clock::time_point now);
  // The bytes that arrived in the window ending at `now`, or a little more: counts are kept in
  // slices of a tenth of the window, and the slice the window's start falls in counts whole, so
  // a count below the floor means the link truly moved less than that.
  std::uint64_t moved(Clock::time_point now);

 private:
  struct Slice {
    Clock::time_point start;
    std::uint64_t bytes = 0;
  };

  void drop_before_window(Clock::time_point now);

  std::mutex mutex_;
  const Clock::duration window_;
  const Clock::duration slice_;
  std::deque<Slice> slices_;
};

}  // namespace vornic::core::internal
