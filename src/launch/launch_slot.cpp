#include "src/launch/launch_slot.h"

namespace quenvar::launch {

tl::expected<std::shared_ptr<LaunchCancel>, std::string> LaunchSlot::take(std::string instance_name,
                                                                           std::uint32_t instance_id) {
  std::lock_guard lock(mutex_);
  if (active_) return tl::unexpected(active_->instance_name);
  auto cancel = std::make_shared<LaunchCancel>();
  active_ = ActiveLaunch{std::move(instance_name), cancel, nullptr, instance_id};
  return cancel;
}

CancelAnswer LaunchSlot::cancel(std::uint32_t instance_id) {
  CancelAnswer answer;
  std::lock_guard lock(mutex_);
  if (!active_) return answer;
  if (active_->instance_id != instance_id) {
    answer.outcome = CancelOutcome::OtherInstance;
    return answer;
  }
  // Taken before the slot is let go: a launch that sees the stop clears the slot first. Never
  // waited for under the slot's lock: a repeated cancel, while the first still tells the page,
  // leaves the order to the first.
  std::unique_lock announcing(active_->cancel->announcing, std::try_to_lock);
  active_->cancel->source.request_stop();
  answer = {CancelOutcome::Cancelled, active_->instance_name, std::move(active_->kill), std::move(announcing)};
  active_->kill = nullptr;
  return answer;
}

bool LaunchSlot::attach_kill(const LaunchCancel& mine, std::shared_ptr<vornic::platform::KillSwitch> kill) {
  std::lock_guard lock(mutex_);
  // The cancel flag is set under this lock, so a cancel either finds the switch or is seen here.
  if (mine.requested()) return false;
  if (active_ && active_->cancel.get() == &mine) active_->kill = std::move(kill);
  return true;
}

void LaunchSlot::clear(const LaunchCancel& mine) {
  std::lock_guard lock(mutex_);
  if (active_ && active_->cancel.get() == &mine) active_.reset();
}

std::optional<std::string> LaunchSlot::holder() const {
  std::lock_guard lock(mutex_);
  if (!active_) return std::nullopt;
  return active_->instance_name;
}

}  // namespace quenvar::launch
