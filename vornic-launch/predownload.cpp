#include "vornic-launch/predownload.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace vornic::launch {

namespace fs = std::filesystem;

namespace {

Result<void> make_present(const LaunchDownloadTask& task, const LaunchDownloadSetup& setup, const LaunchLog& log,
                          std::stop_token stop) {
  if (!file_missing_or_size_differs(task.destination, task.expected_size)) return {};
  std::error_code ec;
  fs::create_directories(task.destination.parent_path(), ec);
  if (ec) return fail(ErrorKind::Io, fmt::format("创建下载目录失败: {}", ec.message()));
  LaunchFileCheck check{task.expected_size, task.sha1};
  auto external = reuse_external_library(task.destination, check, setup.external_library_roots, log);
  if (!external) return tl::unexpected(external.error());
  if (*external && !file_missing_or_size_differs(task.destination, task.expected_size)) return {};
  auto sibling = reuse_cached_instance_file(task.destination, check, log);
  if (!sibling) return tl::unexpected(sibling.error());
  if (*sibling && !file_missing_or_size_differs(task.destination, task.expected_size)) return {};
  // The destination is not removed first: a checked download replaces it in one rename.
  if (auto r = download_launch_file(task.url, task.destination, check, setup, stop); !r) return r;
  if (file_missing_or_size_differs(task.destination, task.expected_size)) {
    return fail(ErrorKind::Checksum, fmt::format("下载后文件大小不匹配或文件缺失: {}", task.destination.string()));
  }
  return {};
}

struct Finished {
  std::size_t index;
  Result<void> result;
};

}  // namespace

Result<std::size_t> predownload_launch_files(std::span<const LaunchDownloadTask> tasks, const std::string& label,
                                            bool skip_failures, const LaunchDownloadSetup& setup,
                                            std::stop_token stop) {
  if (tasks.empty()) return 0;
  const LaunchLog log = log_or_silent(setup.log);
  log(fmt::format("[LAUNCH] 并发预下载 {}: {} 个任务，并发度 {}", label, tasks.size(), kPredownloadConcurrency));

  std::stop_source halt;  // stops the running tasks after a failure, or with the caller's stop
  std::mutex mutex;
  std::condition_variable done;
  std::deque<Finished> finished;
  std::size_t next = 0;
  std::stop_callback forward(stop, [&] {
    halt.request_stop();
    std::lock_guard lock(mutex);
    done.notify_all();
  });
  auto worker = [&] {
    while (true) {
      std::size_t index;
      {
        std::lock_guard lock(mutex);
        if (next >= tasks.size() || halt.stop_requested()) {
          done.notify_all();
          return;
        }
        index = next++;
      }
      auto result = make_present(tasks[index], setup, log, halt.get_token());
      std::lock_guard lock(mutex);
      finished.push_back(Finished{index, std::move(result)});
      done.notify_one();
    }
  };
  std::vector<std::jthread> workers;
  for (std::size_t i = 0; i < std::min(kPredownloadConcurrency, tasks.size()); ++i) workers.emplace_back(worker);

  std::size_t count = 0;
  for (std::size_t seen = 0; seen < tasks.size(); ++seen) {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return !finished.empty() || (halt.stop_requested() && next == seen); });
    if (finished.empty()) break;  // stopped before the remaining tasks began
    Finished f = std::move(finished.front());
    finished.pop_front();
    lock.unlock();
    const LaunchDownloadTask& task = tasks[f.index];
    if (f.result) {
      ++count;
      log(fmt::format("[LAUNCH] 预下载完成: {}", task.name));
      continue;
    }
    std::string text = fmt::format("{}: {}", task.name, f.result.error().message);
    if (!skip_failures) {
      halt.request_stop();
      return fail(f.result.error().kind, std::move(text));  // the workers join once their tasks have stopped
    }
    log(fmt::format("[LAUNCH] 跳过预下载失败任务: {}", text));
  }
  if (stop.stop_requested()) return fail(ErrorKind::Cancelled, "预下载已取消");
  log(fmt::format("[LAUNCH] {} 预下载完成: {} 个", label, count));
  return count;
}

}  // namespace vornic::launch
