#pragma once
// The launcher's single launch slot: while a launch is being prepared it holds the launch's
// instance, its cancel source and, once the game was started, its kill switch. Only one launch
// at a time; a later launch of the same instance is never cleared or cancelled by an earlier one.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include <tl/expected.hpp>

#include "platform/game_process.h"

namespace quenvar::launch {

// One launch's cancel state, shared by the slot, the whole launch and the watchers. Its address
// identifies the launch.
struct LaunchCancel {
  std::stop_source source;
  // Held by a canceller from the moment it marks the launch until the page was told
  // "cancelling"; the launch's own end takes it first, so "cancelled" always comes last.
  std::mutex announcing;
  bool requested() const { return source.stop_requested(); }
  // Waits until a cancel of this launch, if any, has told the page.
  void wait_for_announcement() { std::lock_guard done(announcing); }
};

struct ActiveLaunch {
  std::string instance_name;
  std::shared_ptr<LaunchCancel> cancel;
  std::shared_ptr<vornic::platform::KillSwitch> kill;  // set once the game was started
  std::uint32_t instance_id = 0;
};

enum class CancelOutcome { NoLaunch, OtherInstance, Cancelled };

struct CancelAnswer {
  CancelOutcome outcome = CancelOutcome::NoLaunch;
  std::string instance_name;  // of the cancelled launch
  std::shared_ptr<vornic::platform::KillSwitch> kill;  // taken out of the slot; the caller fires it
  // The launch's, unless an earlier cancel still holds it; released once "cancelling" was sent.
  std::unique_lock<std::mutex> announcing;
};

class LaunchSlot {
 public:
  // Takes the slot for a new launch; fails with the folder name of the launch that holds it.
  tl::expected<std::shared_ptr<LaunchCancel>, std::string> take(std::string instance_name, std::uint32_t instance_id);

  // Marks the launch of `instance_id` cancelled and takes its kill switch out, when it has one.
  // The slot stays held: its launch frees it.
  CancelAnswer cancel(std::uint32_t instance_id);

  // Stores the kill switch of the started game when the slot still holds `mine`; otherwise the
  // switch is not stored (the caller keeps it). False when `mine` was cancelled before the switch
  // could be stored: no canceller will fire it, so the caller must end the game itself.
  bool attach_kill(const LaunchCancel& mine, std::shared_ptr<vornic::platform::KillSwitch> kill);

  // Empties the slot when it holds `mine`.
  void clear(const LaunchCancel& mine);

  // The held launch's folder name, if any.
  std::optional<std::string> holder() const;

 private:
  mutable std::mutex mutex_;
  std::optional<ActiveLaunch> active_;
};

}  // namespace quenvar::launch
