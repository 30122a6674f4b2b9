#pragma once
// The one Microsoft sign-in that may run at a time: a lock-guarded slot holding the running
// sign-in's cancel handle. The lock is held only to look at or change the slot, never across a
// wait.

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace quenvar {

class MicrosoftLoginSlot {
 public:
  using Handle = std::shared_ptr<std::stop_source>;

  enum class End { Finished, Cancelled };

  MicrosoftLoginSlot() = default;
  // Tests only: `at_end_point` runs on the sign-in's thread on each side of the lock as a
  // sign-in ends (never under it), so a test can place a cancel at every point where one could
  // come between what the sign-in reads and what it decides.
  explicit MicrosoftLoginSlot(std::function<void()> at_end_point) : at_end_point_(std::move(at_end_point)) {}

  // A new handle, now held by the empty slot; nullptr when another sign-in holds it.
  Handle begin();
  // Decides the sign-in that holds `handle` against a cancel, in one step under the lock, so
  // exactly one of them wins. Finished when the slot still held the handle: it is emptied, and a
  // cancel from now on answers false. Cancelled when a cancel took it out first, which has
  // answered true; a sign-in started since keeps its own handle.
  End finish(const Handle& handle);
  // Takes the handle out and requests the stop; false when no sign-in was running.
  bool cancel();

 private:
  End decide(const Handle& handle);

  std::function<void()> at_end_point_;
  std::mutex mutex_;
  Handle running_;
};

}  // namespace quenvar
