#include "vornic-launch/downloader.h"

#include <fmt/format.h>

#include <map>

#include "vornic-core/batch_downloader.h"

namespace vornic::launch {

DownloaderConfig init_downloader_config() { return DownloaderConfig{}; }

DownloaderConfig downloader_config() {
  static const DownloaderConfig config = init_downloader_config();
  return config;
}

namespace {

InstallerError to_installer_error(const core::Error& e, const core::DigestValidator* digest) {
  using core::ErrorKind;
  switch (e.kind) {
    case ErrorKind::Io: return {InstallerErrorKind::Io, e.message, {}};
    case ErrorKind::Network: return {InstallerErrorKind::Http, e.message, {}};
    case ErrorKind::Checksum:
      if (digest != nullptr && !digest->actual().empty() && !core::digest_equals(digest->actual(), digest->expected())) {
        return {InstallerErrorKind::Sha1Mismatch, {},
                HashError{digest->expected(), digest->actual()}};
      }
      return {InstallerErrorKind::DownloadFailed, e.message, {}};
    default: return {InstallerErrorKind::DownloadFailed, e.message, {}};
  }
}

core::BatchItem make_item(const DownloadTask& task) {
  core::BatchItem item;
  item.request.url = task.url;
  item.sink = std::make_unique<core::FileSink>(task.destination);
  if (task.size) item.validators.push_back(std::make_unique<core::SizeValidator>(*task.size));
  if (task.sha1) item.validators.push_back(std::make_unique<core::DigestValidator>(core::DigestKind::Sha1, *task.sha1));
  return item;
}

// Makes each item when its turn comes, so a batch of thousands of files holds requests, sinks
// and validators only for those in flight; a failure is turned into the installer's error while
// its digest is still at hand.
class TaskItems final : public core::BatchSource {
 public:
  TaskItems(std::size_t count, const TaskAt& task) : count_(count), task_(task) {}

  std::size_t size() const override { return count_; }
  core::BatchItem make(std::size_t index) override { return make_item(task_(index)); }
  std::string url(std::size_t index) const override { return task_(index).url; }
  void settled(std::size_t index, core::BatchItem& item, const core::Result<void>& result) override {
    if (result || result.error().kind == core::ErrorKind::Cancelled) return;
    const core::DigestValidator* digest = nullptr;
    for (const auto& v : item.validators) {
      if (const auto* d = dynamic_cast<const core::DigestValidator*>(v.get())) digest = d;
    }
    failures_.emplace(index, to_installer_error(result.error(), digest));
  }

  const InstallerError& failure(std::size_t index) const { return failures_.at(index); }

 private:
  std::size_t count_;
  const TaskAt& task_;
  std::map<std::size_t, InstallerError> failures_;
};

// Runs the tasks and gives the first real failure (a stopped item only when nothing else failed).
InstallResult<void> run_tasks(std::size_t count, const TaskAt& task, const DownloadOptions& options,
                              std::stop_token stop) {
  if (count == 0) return {};
  DownloaderConfig config = options.config.value_or(downloader_config());
  if (config.max_attempts == 0) {
    return tl::unexpected(InstallerError{
        InstallerErrorKind::DownloadFailed,
        fmt::format("Download failed after {} retries without specific error details: {}", config.max_attempts,
                    task(0).url),
        {}});
  }
  const core::HttpClient* client = options.client;
  if (client == nullptr) return tl::unexpected(InstallerError{InstallerErrorKind::Http, "no HTTP client was given", {}});
  core::BatchOptions batch;
  batch.max_in_flight = static_cast<std::size_t>(std::max<std::uint64_t>(1, config.max_concurrent_downloads));
  batch.retry = core::RetryPolicy{config.max_attempts, std::chrono::milliseconds(config.initial_backoff_ms)};
  batch.stop_on_first_failure = true;
  if (options.progress) batch.on_progress = [&](std::size_t, std::uint64_t bytes) { options.progress(bytes); };
  if (options.on_backoff) {
    batch.on_retry = [&](std::size_t, std::uint32_t attempt, std::chrono::milliseconds pause, const core::Error&) {
      options.on_backoff(attempt, pause);
    };
  }
  TaskItems items(count, task);
  auto results = core::BatchDownloader(*client, batch).run(items, stop);
  if (!results) return tl::unexpected(InstallerError{InstallerErrorKind::DownloadFailed, results.error().message, {}});
  std::optional<InstallerError> stopped;
  for (std::size_t i = 0; i < results->size(); ++i) {
    const auto& r = (*results)[i];
    if (r) continue;
    if (r.error().kind != core::ErrorKind::Cancelled) return tl::unexpected(items.failure(i));
    if (!stopped) stopped = to_installer_error(r.error(), nullptr);
  }
  if (stopped) return tl::unexpected(*stopped);
  return {};
}

}  // namespace

InstallResult<void> download_files_concurrently(std::span<const DownloadTask> tasks, const DownloadOptions& options,
                                                std::stop_token stop) {
  const TaskAt at = [tasks](std::size_t i) { return tasks[i]; };
  return download_files_concurrently(tasks.size(), at, options, stop);
}

InstallResult<void> download_files_concurrently(std::size_t count, const TaskAt& task, const DownloadOptions& options,
                                                std::stop_token stop) {
  return run_tasks(count, task, options, stop);
}

}  // namespace vornic::launch
