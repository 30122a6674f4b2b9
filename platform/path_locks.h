#pragma once
// One lock per folder, shared by every command of the process: an install, update, import,
// repair or DLC change holds its instance's lock for the whole operation, so two of them never
// interleave their writes in one instance. Made once at start-up and passed to the commands.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace vornic::platform {

// The lock of one folder. Unlike a plain mutex, a wait for it can be given up on a stop request.
class FolderLock {
 public:
  void lock();
  bool try_lock();
  void unlock();
  // Waits until the lock is free, then holds it; false, without holding it, once `stop` is
  // requested first.
  bool lock_until(std::stop_token stop);

 private:
  std::mutex mutex_;
  std::condition_variable_any freed_;
  bool held_ = false;
};

class PathLocks {
 public:
  using Guard = std::unique_lock<FolderLock>;
  // Runs on the waiting thread when a lock or lock_until finds the folder's lock held, before it
  // waits: lets a test act while an operation is known to wait for its folder.
  using WaitHook = std::function<void(const std::filesystem::path& folder)>;

  PathLocks() = default;
  explicit PathLocks(WaitHook on_wait) : on_wait_(std::move(on_wait)) {}

  // Waits until no one else holds the folder's lock, then holds it until the guard ends.
  Guard lock(const std::filesystem::path& folder);
  // Holds the folder's lock when it is free; nothing when someone else holds it.
  std::optional<Guard> try_lock(const std::filesystem::path& folder);
  // Like lock, but gives up the wait when `stop` is requested first: nothing then.
  std::optional<Guard> lock_until(const std::filesystem::path& folder, std::stop_token stop);

 private:
  FolderLock& lock_for(const std::filesystem::path& folder);
  // The lock of `folder`, held when it was free; else the hook has run and the caller waits.
  Guard try_first(FolderLock& lock, const std::filesystem::path& folder) const;

  WaitHook on_wait_;

  std::mutex map_mutex_;
  // Never shrinks: one small entry per folder touched in this process.
  std::map<std::string, std::unique_ptr<FolderLock>> locks_;
};

}  // namespace vornic::platform
