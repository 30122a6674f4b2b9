#pragma once
// Progress arithmetic shared by the pack downloads: the event throttle, the band of the caller's
// progress bar that a step fills, and the progress shared by the file downloads of one install.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace vornic::packs {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds kProgressInterval{120};

struct ProgressThrottle {
  SteadyTime last_emit;
  std::uint8_t last_percent = 255;

  // A state whose first event always goes out: last event 120 ms before `now`, percent 255.
  static ProgressThrottle starting_at(SteadyTime now) { return {now - kProgressInterval, 255}; }
};

// Skips an event only when not forced, the percent is not 100, equals the last one and less than
// 120 ms have passed; otherwise records `now` and the percent and says yes.
bool should_emit_progress(ProgressThrottle& state, std::uint8_t percent, bool forced, SteadyTime now);

// min(100, done * 100 / total) with a saturating product; 0 without a known non-zero total.
std::uint8_t percent_of(std::uint64_t done, std::optional<std::uint64_t> total);
// start + percent * (end - start) / 100 when start < end, else start.
std::uint8_t band_progress(std::uint8_t start, std::uint8_t end, std::uint8_t percent);

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

// Shared by every file download of one install (and a single re-download), behind one lock.
struct ResourceDownloadProgress {
  std::mutex mutex;
  std::optional<std::uint64_t> total;  // none when the declared sizes sum to 0
  std::uint64_t downloaded = 0;        // bytes of files complete or reused
  std::uint8_t band_start = 0;
  std::uint8_t band_end = 100;
  ProgressThrottle throttle;

  ResourceDownloadProgress(std::uint64_t total_bytes, std::uint8_t start, std::uint8_t end,
                           SteadyTime now = std::chrono::steady_clock::now())
      : total(total_bytes == 0 ? std::nullopt : std::optional<std::uint64_t>(total_bytes)),
        band_start(start),
        band_end(end),
        throttle(ProgressThrottle::starting_at(now)) {}

  std::uint64_t downloaded_bytes() {
    std::lock_guard lock(mutex);
    return downloaded;
  }
};

}  // namespace vornic::packs
