#pragma once
// The game-file installer: makes every file a complete Version lists present under the game root
// with the expected content (libraries, mods, natives JARs, the client JAR, asset objects) and
// rebuilds the natives folder from the natives JARs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "vornic-core/http_client.h"
#include "vornic-launch/downloader.h"
#include "vornic-launch/installer_error.h"
#include "vornic-loaders/loader.h"
#include "vornic-loaders/version.h"

namespace vornic::launch {

// What the installer reports while it runs (only to a caller that asks for it).
struct InstallUpToDate {
  std::string version;  // the descriptor's name
};
struct InstallStarted {
  std::string version;
  std::uint64_t total_bytes = 0;  // expected bytes of everything to download
};
struct InstallProgress {
  std::uint64_t bytes = 0;  // bytes of one file just downloaded
};
struct InstallFinished {
  std::string version;
  std::uint64_t total_bytes = 0;
};
using InstallEvent = std::variant<InstallUpToDate, InstallStarted, InstallProgress, InstallFinished>;

// Counts of one run, also filled when the run fails.
struct InstallReport {
  std::size_t downloaded = 0;  // files fetched in this run
  std::size_t reused = 0;      // files already present that passed their check
  std::size_t failed = 0;      // files whose download failed
};

struct InstallOptions {
  // Required: the client the files are fetched with. Tests also hand in a shorter back-off;
  // otherwise downloader_config(). `max_concurrent_downloads` bounds each batch on its own (libraries,
  // mods, natives JARs and asset objects; the client JAR takes no place in any).
  const core::HttpClient* client = nullptr;
  std::optional<DownloaderConfig> config;
  // Called from the installer's threads; may be empty.
  std::function<void(const InstallEvent&)> on_event;
};

// Checks every listed file (hashing on all cores), deletes what fails, downloads what is missing
// in batches, then refreshes the natives folder. Stops at the first failure and gives its error;
// files already in place stay for the next run. A stop request ends the run promptly with
// Cancelled; nothing half-written is left under a final name.
InstallResult<void> install_version_files(const loaders::VersionDescriptor& descriptor,
                                          const loaders::Version& version, const InstallOptions& options,
                                          std::stop_token stop, InstallReport* report = nullptr);

}  // namespace vornic::launch
