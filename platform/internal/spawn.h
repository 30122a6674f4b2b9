#pragma once
// The posix_spawn set-up every child of ours shares: the attribute and file-action objects, the
// signal state it starts with, and the argument and environment vectors.

#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornic::platform::internal {

// posix_spawn's attribute and file-action objects, destroyed on every return path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup();
  ~SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Default SIGPIPE (ours is ignored, and an ignored signal would be inherited) and no blocked
// signals; `extra_flags` adds to those attribute flags (own process group, own session).
// Returns posix_spawn's error number, 0 on success.
int set_child_signals(SpawnSetup& s, short extra_flags);

// Starts `program` with argv[0] = `program`, then `args`, and `env` (nullopt: ours). Returns
// posix_spawn's error number, 0 on success.
int spawn_program(pid_t& pid, const std::filesystem::path& program, const SpawnSetup& s,
                  const std::vector<std::string>& args,
                  const std::optional<std::map<std::string, std::string>>& env);

}  // namespace vornic::platform::internal
