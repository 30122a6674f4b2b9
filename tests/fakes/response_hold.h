#pragma once
// Holds the answers of one route until the test lets them go, so that a test knows its client is
// waiting on exactly that request (a launch in a given stage, a sign-in at a given step). The
// server that serves the route lets every held answer go when it stops.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vornic::fakes {

class ResponseHold {
 public:
  // Called by the server for each request of the route: counts it, then waits until release()
  // (true: answer) or abandon() (false: drop the request unanswered).
  bool pass();

  // Waits until `n` requests have reached the hold in all.
  void wait_for_arrivals(std::size_t n = 1);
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

}  // namespace vornic::fakes
