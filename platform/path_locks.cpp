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

std::mutex& PathLocks::mutex_for(const std::filesystem::path& folder) {
  std::lock_guard g(map_mutex_);
  auto& slot = locks_[lock_key(folder)];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

PathLocks::Guard PathLocks::lock(const std::filesystem::path& folder) { return Guard(mutex_for(folder)); }

std::optional<PathLocks::Guard> PathLocks::try_lock(const std::filesystem::path& folder) {
  Guard g(mutex_for(folder), std::try_to_lock);
  if (!g.owns_lock()) return std::nullopt;
  return g;
}

}  // namespace vornic::platform
