#include "vornic-launch/downloader.h"

#include <fmt/format.h>

#include "vornic-core/batch_downloader.h"

namespace vornic::launch {

DownloaderConfig init_downloader_config() { return DownloaderConfig{}; }

DownloaderConfig downloader_config() {
  static const DownloaderConfig config = init_downloader_config();
  return config;
}

std::uint64_t backoff_factor(std::uint32_t n) { return n >= 63 ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << n); }

namespace {

// Collects the body in memory; on commit writes it in one piece under a temporary name and
// renames it into place.
class WholeFileSink final : public core::Sink {
 public:
  explicit WholeFileSink(std::filesystem::path target) : file_(std::move(target)) {}
  core::Result<void> open() override {
    data_.clear();
    return {};
  }
  core::Result<void> write(std::span<const std::byte> chunk) override {
    data_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  }
  core::Result<void> commit() override {
    if (auto r = file_.open(); !r) return r;
    if (auto r = file_.write(std::as_bytes(std::span(data_.data(), data_.size()))); !r) return r;
    data_.clear();
    return file_.commit();
  }
  void abort() noexcept override {
    data_.clear();
    file_.abort();
  }

 private:
  core::FileSink file_;
  std::string data_;
};

InstallerError to_installer_error(const core::Error& e, const core::DigestValidator* digest) {
  using core::ErrorKind;
  switch (e.kind) {
    case ErrorKind::Io: return {InstallerErrorKind::Io, e.message, {}};
    case ErrorKind::Network: return {InstallerErrorKind::Http, e.message, {}};
    case ErrorKind::Checksum:
      if (digest != nullptr && !digest->actual().empty() && !core::digest_equals(digest->actual(), digest->expected())) {
        return {InstallerErrorKind::Sha1Mismatch, {},
                core::HashError{core::HashError::Kind::Sha1Mismatch, {}, digest->expected(), digest->actual()}};
      }
      return {InstallerErrorKind::DownloadFailed, e.message, {}};
    default: return {InstallerErrorKind::DownloadFailed, e.message, {}};
  }
}

struct Prepared {
  std::vector<core::BatchItem> items;
  std::vector<const core::DigestValidator*> digests;
};

Prepared prepare(std::span<const DownloadTask> tasks, bool whole) {
  Prepared p;
  for (const DownloadTask& task : tasks) {
    core::BatchItem item;
    item.request.url = task.url;
    if (whole) {
      item.sink = std::make_unique<WholeFileSink>(task.destination);
    } else {
      item.sink = std::make_unique<core::FileSink>(task.destination);
    }
    const core::DigestValidator* digest = nullptr;
    if (task.size) item.validators.push_back(std::make_unique<core::SizeValidator>(*task.size));
    if (task.sha1) {
      auto v = std::make_unique<core::DigestValidator>(core::DigestKind::Sha1, *task.sha1);
      digest = v.get();
      item.validators.push_back(std::move(v));
    }
    p.items.push_back(std::move(item));
    p.digests.push_back(digest);
  }
  return p;
}

// Runs the tasks and gives the first real failure (a stopped item only when nothing else failed).
InstallResult<void> run_tasks(std::span<const DownloadTask> tasks, bool whole, const DownloadOptions& options,
                              std::optional<std::size_t> in_flight, std::stop_token stop) {
  if (tasks.empty()) return {};
  DownloaderConfig config = options.config.value_or(downloader_config());
  if (config.max_attempts == 0) {
    return tl::unexpected(InstallerError{
        InstallerErrorKind::DownloadFailed,
        fmt::format("Download failed after {} retries without specific error details: {}", config.max_attempts,
                    tasks.front().url),
        {}});
  }
  const core::HttpClient* client = options.client;
  if (client == nullptr) return tl::unexpected(InstallerError{InstallerErrorKind::Http, "no HTTP client was given", {}});
  core::BatchOptions batch;
  batch.max_in_flight = in_flight.value_or(static_cast<std::size_t>(std::max<std::uint64_t>(1, config.max_concurrent_downloads)));
  batch.retry = core::RetryPolicy{config.max_attempts, std::chrono::milliseconds(config.initial_backoff_ms)};
  batch.stop_on_first_failure = true;
  if (options.progress) batch.on_progress = [&](std::size_t, std::uint64_t bytes) { options.progress(bytes); };
  if (options.on_backoff) {
    batch.on_retry = [&](std::size_t, std::uint32_t attempt, std::chrono::milliseconds pause, const core::Error&) {
      options.on_backoff(attempt, pause);
    };
  }
  Prepared p = prepare(tasks, whole);
  auto results = core::BatchDownloader(*client, batch).run(p.items, stop);
  if (!results) return tl::unexpected(InstallerError{InstallerErrorKind::DownloadFailed, results.error().message, {}});
  std::optional<InstallerError> stopped;
  for (std::size_t i = 0; i < results->size(); ++i) {
    const auto& r = (*results)[i];
    if (r) continue;
    if (r.error().kind != core::ErrorKind::Cancelled) return tl::unexpected(to_installer_error(r.error(), p.digests[i]));
    if (!stopped) stopped = to_installer_error(r.error(), nullptr);
  }
  if (stopped) return tl::unexpected(*stopped);
  return {};
}

InstallResult<void> one_with_permit(const DownloadTask& task, bool whole, DownloadPermits& permits,
                                    const DownloadOptions& options, std::stop_token stop) {
  PermitGuard permit(permits, stop);
  if (!permit.held()) {
    if (stop.stop_requested()) {
      return tl::unexpected(InstallerError{InstallerErrorKind::DownloadFailed, fmt::format("download of {} cancelled", task.url), {}});
    }
    return tl::unexpected(InstallerError{InstallerErrorKind::DownloadFailed, "Download concurrency semaphore closed", {}});
  }
  return run_tasks(std::span(&task, 1), whole, options, 1, stop);
}

}  // namespace

InstallResult<void> download_file_with_retry(const DownloadTask& task, DownloadPermits& permits,
                                             const DownloadOptions& options, std::stop_token stop) {
  return one_with_permit(task, false, permits, options, stop);
}

InstallResult<void> download_file_whole_with_retry(const DownloadTask& task, DownloadPermits& permits,
                                                   const DownloadOptions& options, std::stop_token stop) {
  return one_with_permit(task, true, permits, options, stop);
}

InstallResult<void> download_files_concurrently(std::span<const DownloadTask> tasks, const DownloadOptions& options,
                                                std::stop_token stop) {
  return run_tasks(tasks, false, options, std::nullopt, stop);
}

}  // namespace vornic::launch
