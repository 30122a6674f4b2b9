#include "platform/path_locks.h"

#include <system_error>

namespace vornic::platform {

namespace {

// Two spellings of one folder ("a/b", "a/./b/") must share a lock.
std::string lock_key(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(folder, ec);
  if (ec) p = folder.lexically_normal();
  std::string key = p.string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

void FolderLock::lock() {
  std::unique_lock g(mutex_);
  freed_.wait(g, [this] { return !held_; });
  held_ = true;
}

bool FolderLock::try_lock() {
  std::lock_guard g(mutex_);
  if (held_) return false;
  held_ = true;
  return true;
}

void FolderLock::unlock() {
  {
    std::lock_guard g(mutex_);
    held_ = false;
  }
  freed_.notify_all();
}

bool FolderLock::lock_until(std::stop_token stop) {
  std::unique_lock g(mutex_);
  if (!freed_.wait(g, stop, [this] { return !held_; })) return false;
  held_ = true;
  return true;
}

FolderLock& PathLocks::lock_for(const std::filesystem::path& folder) {
  std::lock_guard g(map_mutex_);
  auto& slot = locks_[lock_key(folder)];
  if (!slot) slot = std::make_unique<FolderLock>();
  return *slot;
}

PathLocks::Guard PathLocks::try_first(FolderLock& lock, const std::filesystem::path& folder) const {
  Guard g(lock, std::try_to_lock);
  if (!g.owns_lock() && on_wait_) on_wait_(folder);
  return g;
}

PathLocks::Guard PathLocks::lock(const std::filesystem::path& folder) {
  FolderLock& lock = lock_for(folder);
  if (on_wait_) {
    if (Guard g = try_first(lock, folder); g.owns_lock()) return g;
  }
  return Guard(lock);
}

std::optional<PathLocks::Guard> PathLocks::try_lock(const std::filesystem::path& folder) {
  Guard g(lock_for(folder), std::try_to_lock);
  if (!g.owns_lock()) return std::nullopt;
  return g;
}

std::optional<PathLocks::Guard> PathLocks::lock_until(const std::filesystem::path& folder, std::stop_token stop) {
  FolderLock& lock = lock_for(folder);
  if (on_wait_) {
    if (Guard g = try_first(lock, folder); g.owns_lock()) return g;
  }
  if (!lock.lock_until(std::move(stop))) return std::nullopt;
  return Guard(lock, std::adopt_lock);
}

}  // namespace vornic::platform
