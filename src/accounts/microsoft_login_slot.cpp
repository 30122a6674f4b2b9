#include "src/accounts/microsoft_login_slot.h"

namespace quenvar {

MicrosoftLoginSlot::Handle MicrosoftLoginSlot::begin() {
  std::lock_guard lock(mutex_);
  if (running_) return nullptr;
  running_ = std::make_shared<std::stop_source>();
  return running_;
}

MicrosoftLoginSlot::End MicrosoftLoginSlot::finish(const Handle& handle) {
  if (at_end_point_) at_end_point_();
  const End end = decide(handle);
  if (at_end_point_) at_end_point_();
  return end;
}

MicrosoftLoginSlot::End MicrosoftLoginSlot::decide(const Handle& handle) {
  std::lock_guard lock(mutex_);
  if (running_ != handle) return End::Cancelled;
  running_.reset();
  return End::Finished;
}

bool MicrosoftLoginSlot::cancel() {
  Handle taken;
  {
    std::lock_guard lock(mutex_);
    taken = std::move(running_);
    running_.reset();
  }
  if (!taken) return false;
  taken->request_stop();
  return true;
}

}  // namespace quenvar
