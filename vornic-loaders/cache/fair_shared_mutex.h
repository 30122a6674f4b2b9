#pragma once
// A reader-writer lock that serves waiting requests in arrival order: readers that arrive one
// after another share it, but a reader that arrives after a waiting writer waits for that writer,
// so a stream of lookups cannot starve an insertion or a purge. Meets SharedMutex, so
// std::shared_lock and std::unique_lock work with it.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vornic::loaders {

class FairSharedMutex {
 public:
  FairSharedMutex() = default;
  FairSharedMutex(const FairSharedMutex&) = delete;
  FairSharedMutex& operator=(const FairSharedMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t next_ticket_ = 0;  // handed to each arriving request
  std::uint64_t serving_ = 0;      // the ticket whose turn it is
  std::uint32_t readers_ = 0;      // readers holding the lock
  bool writer_ = false;            // a writer holds the lock
};

}  // namespace vornic::loaders
