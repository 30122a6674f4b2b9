#pragma once
// The one Microsoft sign-in that may run at a time: a lock-guarded slot holding the running
// sign-in's cancel handle. The lock is held only to look at or change the slot, never across a
// wait.

#include <memory>
#include <mutex>
#include <stop_token>

namespace quenvar {

class MicrosoftLoginSlot {
 public:
  using Handle = std::shared_ptr<std::stop_source>;

  // A new handle, now held by the empty slot; nullptr when another sign-in holds it.
  Handle begin();
  // Empties the slot when it still holds `handle`: a sign-in started after a cancel keeps its own.
  void finish(const Handle& handle);
  // Takes the handle out and requests the stop; false when no sign-in was running.
  bool cancel();

 private:
  std::mutex mutex_;
  Handle running_;
};

}  // namespace quenvar
