#pragma once
// The counting semaphore of one download batch: a download holds one permit from its first
// attempt until it returns, back-off pauses included.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace vornic::launch {

class DownloadPermits {
 public:
  explicit DownloadPermits(std::uint64_t count) : free_(count) {}

  // Waits for a permit; false when the semaphore was closed or the stop was requested.
  bool acquire(std::stop_token stop = {});
  void release();
  // Wakes every waiter with false; later calls of acquire fail at once.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::uint64_t free_;
  bool closed_ = false;
};

// Holds one permit for its lifetime.
class PermitGuard {
 public:
  PermitGuard(DownloadPermits& permits, std::stop_token stop) : permits_(permits), held_(permits.acquire(stop)) {}
  ~PermitGuard() {
    if (held_) permits_.release();
  }
  PermitGuard(const PermitGuard&) = delete;
  PermitGuard& operator=(const PermitGuard&) = delete;
  bool held() const { return held_; }

 private:
  DownloadPermits& permits_;
  bool held_;
};

}  // namespace vornic::launch
