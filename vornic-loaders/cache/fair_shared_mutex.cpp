#include "vornic-loaders/cache/fair_shared_mutex.h"

namespace vornic::loaders {

// A request waits for its ticket's turn; a writer also waits for the readers before it to leave.
// Taking the lock passes the turn on, so the next reader can join at once.

void FairSharedMutex::lock() {
  std::unique_lock lock(m_);
  const std::uint64_t ticket = next_ticket_++;
  cv_.wait(lock, [&] { return serving_ == ticket && readers_ == 0 && !writer_; });
  writer_ = true;
  ++serving_;
  cv_.notify_all();
}

bool FairSharedMutex::try_lock() {
  std::lock_guard lock(m_);
  if (serving_ != next_ticket_ || readers_ != 0 || writer_) return false;
  ++next_ticket_;
  ++serving_;
  writer_ = true;
  return true;
}

void FairSharedMutex::unlock() {
  std::lock_guard lock(m_);
  writer_ = false;
  cv_.notify_all();
}

void FairSharedMutex::lock_shared() {
  std::unique_lock lock(m_);
  const std::uint64_t ticket = next_ticket_++;
  cv_.wait(lock, [&] { return serving_ == ticket && !writer_; });
  ++readers_;
  ++serving_;
  cv_.notify_all();
}

bool FairSharedMutex::try_lock_shared() {
  std::lock_guard lock(m_);
  if (serving_ != next_ticket_ || writer_) return false;
  ++next_ticket_;
  ++serving_;
  ++readers_;
  return true;
}

void FairSharedMutex::unlock_shared() {
  std::lock_guard lock(m_);
  if (--readers_ == 0) cv_.notify_all();
}

}  // namespace vornic::loaders
