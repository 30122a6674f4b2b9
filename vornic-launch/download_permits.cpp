#include "vornic-launch/download_permits.h"

namespace vornic::launch {

bool DownloadPermits::acquire(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait(lock, stop, [&] { return closed_ || free_ > 0; })) return false;
  if (closed_) return false;
  --free_;
  return true;
}

void DownloadPermits::release() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  changed_.notify_one();
}

void DownloadPermits::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace vornic::launch
