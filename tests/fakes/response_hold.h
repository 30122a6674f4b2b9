#pragma once
// Holds the answers of one route until the test lets them go, so that a test knows its client is
// waiting on exactly that request (a launch in a given stage, a sign-in at a given step). The
// server that serves the route lets every held answer go when it stops; a test that may end
// before it releases keeps a ReleaseAtEnd beside its client.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace vornic::fakes {

class ResponseHold {
 public:
  // Called by the server for each request of the route: counts it, then waits until release()
  // (true: answer) or abandon() (false: drop the request unanswered).
  bool pass();

  // Waits until `n` requests have reached the hold in all; false when `limit` passed first (a
  // generous limit: only a client that never comes should reach it).
  bool wait_for_arrivals(std::size_t n = 1, std::chrono::milliseconds limit = std::chrono::minutes(3));
  std::size_t arrivals() const;

  // Lets every waiting and later request through.
  void release();
  // Ends every wait without an answer; the server does this when it stops.
  void abandon();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t arrivals_ = 0;
  bool released_ = false;
  bool abandoned_ = false;
};

// Releases the hold when the scope ends, so a test that stops early never leaves a client waiting.
struct ReleaseAtEnd {
  std::shared_ptr<ResponseHold> hold;
  ~ReleaseAtEnd() {
    if (hold) hold->release();
  }
};

}  // namespace vornic::fakes
