#include "tests/fakes/response_hold.h"

namespace vornic::fakes {

bool ResponseHold::pass() {
  std::unique_lock lock(mutex_);
  ++arrivals_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return released_ || abandoned_; });
  return !abandoned_;
}

bool ResponseHold::wait_for_arrivals(std::size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return arrivals_ >= n; });
}

std::size_t ResponseHold::arrivals() const {
  std::lock_guard lock(mutex_);
  return arrivals_;
}

void ResponseHold::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void ResponseHold::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  changed_.notify_all();
}

}  // namespace vornic::fakes
