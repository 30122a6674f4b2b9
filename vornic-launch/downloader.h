#pragma once
// The game-file downloader of the installer: batches with at most 50 downloads in flight, three
// attempts per file with a doubling back-off, and the SHA-1 file check. Every file, asset objects
// included, is streamed to a unique temporary name and renamed into place only after its status,
// and its size and SHA-1 where the task knows them, have been checked; an error page or a half
// written file never stands under the destination's name.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "vornic-core/download_error.h"
#include "vornic-core/http_client.h"
#include "vornic-launch/installer_error.h"

namespace vornic::launch {

using core::DownloadError;

// The process-wide settings of the installer's downloads; no setting, file or variable feeds them.
struct DownloaderConfig {
  std::uint64_t max_concurrent_downloads = 50;  // downloads in flight in each batch
  std::uint64_t initial_backoff_ms = 20;        // pause after the first failed attempt
  std::uint32_t max_attempts = 3;               // attempts per file
};

DownloaderConfig init_downloader_config();
// The value made on first use; the same for the life of the process.
DownloaderConfig downloader_config();

// One file to fetch. `sha1` and `size` come from the document that names the file, when it has them.
struct DownloadTask {
  std::string url;
  std::filesystem::path destination;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
};

struct DownloadOptions {
  // The installer's event channel: called with the byte count of every chunk stored.
  std::function<void(std::uint64_t bytes)> progress;
  // Required: the client the files are fetched with. Tests also hand in a shorter back-off;
  // otherwise downloader_config().
  const core::HttpClient* client = nullptr;
  std::optional<DownloaderConfig> config;
  // Called before each back-off pause, with the failed attempt's number.
  std::function<void(std::uint32_t attempt, std::chrono::milliseconds pause)> on_backoff;
};

// Runs every task with at most `max_concurrent_downloads` in flight (a limit of this call alone).
// Returns the first failure in order of completion and stops the others; their temporary files
// are removed and their destinations left as they were. An empty list succeeds at once.
InstallResult<void> download_files_concurrently(std::span<const DownloadTask> tasks,
                                                const DownloadOptions& options, std::stop_token stop = {});

// Task `index` of a list, made when the download needs it.
using TaskAt = std::function<DownloadTask(std::size_t index)>;

// The same for `count` tasks given by `task`: each is made when its turn comes (or to name it in
// an error), so a caller with a long list of its own needs no second copy of it.
InstallResult<void> download_files_concurrently(std::size_t count, const TaskAt& task,
                                                const DownloadOptions& options, std::stop_token stop = {});

}  // namespace vornic::launch
