/*
 * Pure helpers whose only state is the ProgressThrottle the caller passes in, which
 * should_emit_progress updates.
 */
#include "vornic-packs/progress.h"

#include <algorithm>
#include <limits>

namespace vornic::packs {

bool should_emit_progress(ProgressThrottle& state, std::uint8_t percent, bool forced, SteadyTime now) {
  // 100 always passes, so the final event is never throttled; e.g. 42% again after 50 ms is
  // skipped, while 43% goes out at once.
  if (!forced && percent != 100 && percent == state.last_percent && now - state.last_emit < kProgressInterval) {
    return false;
  }
  state.last_emit = now;
  state.last_percent = percent;
  return true;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Testing a > max - b first avoids wraparound; with b == max any non-zero a saturates.
  return a > max - b ? max : a + b;
}

std::uint8_t percent_of(std::uint64_t done, std::optional<std::uint64_t> total) {
  if (!total || *total == 0) return 0;
  std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // With done 3 and total 7 the product 300 gives 300 / 7 = 42.
  std::uint64_t product = done > max / 100 ? max : done * 100;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(100, product / *total));
}

std::uint8_t band_progress(std::uint8_t start, std::uint8_t end, std::uint8_t percent) {
  if (start >= end) return start;
  // E.g. start 40, end 98, percent 50 gives 40 + 50 * 58 / 100 = 69.
  return static_cast<std::uint8_t>(start + static_cast<unsigned>(percent) * (end - start) / 100);
}

}  // namespace vornic::packs
