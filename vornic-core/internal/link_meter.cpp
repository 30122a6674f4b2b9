/*
 * Counts bytes in slices of a tenth of the window under one mutex, dropping slices that ended
 * before the window began.
 */
#include "vornic-core/internal/link_meter.h"

#include <algorithm>

namespace vornic::core::internal {

// A negative window becomes zero, and a zero slice makes add record nothing.
LinkMeter::LinkMeter(Clock::duration window)
    : window_(std::max(window, Clock::duration::zero())), slice_(window_ / 10) {}

void LinkMeter::add(std::uint64_t bytes, Clock::time_point now) {
  if (slice_ <= Clock::duration::zero() || bytes == 0) return;
  std::lock_guard lock(mutex_);
  drop_before_window(now);
  // A thread that read the clock before another may come second; its bytes join the last slice.
  if (slices_.empty() || now >= slices_.back().start + slice_) {
    slices_.push_back(Slice{now, bytes});
  } else {
    slices_.back().bytes += bytes;
  }
}

std::uint64_t LinkMeter::moved(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  drop_before_window(now);
  std::uint64_t total = 0;
  for (const Slice& s : slices_) total += s.bytes;
  return total;
}

// A slice goes once its end is at or before now minus the window. With a 60 s window and 6 s
// slices, the slice started at 0 is dropped at 66 s.
void LinkMeter::drop_before_window(Clock::time_point now) {
  while (!slices_.empty() && slices_.front().start + slice_ <= now - window_) slices_.pop_front();
}

}  // namespace vornic::core::internal
