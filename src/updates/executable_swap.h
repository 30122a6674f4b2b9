#pragma once
// The executable swap of the apply-update mode: a copy of the launcher waits for the old
// launcher to end, keeps a backup of its executable, replaces it with the staged one in one
// rename (with retries), starts the launcher again and removes the backup and the staged file.
// The launcher's path never goes empty; a backup a killed swap left in its place goes back first.
// It reports only to the update log.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/error.h"
#include "src/bridge/services.h"
#include "src/updates/updater_files.h"

namespace quenvar::updates {

struct UpdaterPaths {
  std::filesystem::path source;  // the staged new executable
  std::filesystem::path target;  // the launcher executable
  std::filesystem::path backup;  // a second name (or a copy) of the old executable during the swap
  std::filesystem::path log;
};

struct UpdaterServices {
  UpdaterFiles& files;
  // Starts the launcher at `path` with no arguments, not waited for.
  std::function<vornic::platform::Result<void>(const std::filesystem::path& path)> start;
  // Pauses between attempts.
  std::function<void(std::chrono::milliseconds)> pause;
  int max_attempts = 120;
  std::chrono::milliseconds attempt_pause{500};
};

// 0 when the new executable is in place and was started; 1 when every attempt failed (the old
// launcher, still in place, is then started again) or the start failed (the backup is kept).
int swap_executable(const UpdaterPaths& paths, const UpdaterServices& services);

// Waits until process `pid` has ended (true) or `limit` passed (false).
bool wait_for_process_end(int pid, std::chrono::milliseconds limit);

// The apply-update mode as the command line starts it: waits for `wait_pid` (when it is a
// number), then swaps on the real disk with the real pauses and starts the launcher with
// `spawn_detached`.
int swap_executable_on_disk(const UpdaterPaths& paths, const std::string& wait_pid,
                            const DetachedSpawner& spawn_detached);

}  // namespace quenvar::updates
