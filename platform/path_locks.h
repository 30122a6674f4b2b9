#pragma once
// One lock per folder, shared by every command of the process: an install, update, import,
// repair or DLC change holds its instance's lock for the whole operation, so two of them never
// interleave their writes in one instance. Made once at start-up and passed to the commands.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vornic::platform {

class PathLocks {
 public:
  using Guard = std::unique_lock<std::mutex>;

  // Waits until no one else holds the folder's lock, then holds it until the guard ends.
  Guard lock(const std::filesystem::path& folder);
  // Holds the folder's lock when it is free; nothing when someone else holds it.
  std::optional<Guard> try_lock(const std::filesystem::path& folder);

 private:
  std::mutex& mutex_for(const std::filesystem::path& folder);

  std::mutex map_mutex_;
  // Never shrinks: one small entry per folder touched in this process.
  std::map<std::string, std::unique_ptr<std::mutex>> locks_;
};

}  // namespace vornic::platform
