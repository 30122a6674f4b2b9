#pragma once
// download_launcher_update: downloads the new launcher, checks its size and SHA-256, stages it
// in a private folder, starts the updater copy in apply-update mode and asks the launcher to
// exit so the copy can swap the executables.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/process.h"
#include "src/bridge/command_result.h"
#include "src/updates/update_progress.h"
#include "vornic-core/http_client.h"

namespace quenvar::updates {

inline constexpr std::uint64_t kUpdateSizeLimit = 512ull * 1024 * 1024;

// What the command works with; the composition root passes the real ones, tests their own.
struct UpdateServices {
  const vornic::core::HttpClient* client = nullptr;  // made from update_client_settings()
  // The launcher executable to replace, read before anything is swapped.
  std::function<vornic::platform::Result<std::filesystem::path>()> launcher_executable;
  // The private staging folder, created when missing.
  std::function<vornic::platform::Result<std::filesystem::path>()> staging_dir;
  // Empty when the folder of the launcher can take the new file, else why not.
  std::function<std::optional<std::string>(const std::filesystem::path& folder)> folder_problem;
  // Starts the updater copy so that it outlives this process; returns its pid.
  std::function<vornic::platform::Result<int>(const vornic::platform::ProcessSpec&)> spawn_detached;
  std::function<void(int code)> request_exit;
  EventEmitter emit;
  std::function<std::uint64_t()> now_millis;
  int own_pid = 0;
  // Set while an update runs; a second call meanwhile is refused.
  std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
};

struct UpdateRequest {
  std::string url;
  std::string version;
  std::optional<std::string> file_name;
  std::optional<std::string> sha256;
  std::optional<std::uint64_t> file_size;
};

// User agent "Quenvar/0.0.8", at most 10 redirects each checked by the request URL policy,
// bodies not decoded, and a transfer that stalls fails (no whole-exchange limit).
vornic::core::HttpClientSettings update_client_settings();

// Why `folder` cannot take the new launcher (not writable, or on a read-only file system);
// nullopt when it can.
std::optional<std::string> launcher_folder_problem(const std::filesystem::path& folder);

// The private staging folder "QuenvarUpdate" under the per-user cache folder.
vornic::platform::Result<std::filesystem::path> update_staging_dir();

// {success, path, staged_path, file_name, url, restart_required, log_path} or one error text.
CommandResult download_launcher_update(const UpdateServices& services, const UpdateRequest& request);

}  // namespace quenvar::updates
