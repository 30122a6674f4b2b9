#include "src/updates/executable_swap.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <thread>

#include <fmt/format.h>

#include "platform/process_launcher.h"
#include "src/updates/swap_leftovers.h"
#include "src/updates/update_log.h"

namespace quenvar::updates {
namespace fs = std::filesystem;

namespace {

// One try at the swap; the error text of the step that failed. The target holds a whole launcher
// at every moment, so a kill at any step leaves one there: the old launcher gets its backup as a
// second name (or a copy) while it stays in place, and the new one comes in through a temporary
// name beside the target, renamed over it in one step. The source stays until the swap is done,
// so an updater started again with the same paths can finish it.
tl::expected<void, std::string> attempt_swap(const UpdaterPaths& p, UpdaterFiles& files) {
  if (!files.exists(p.source)) return tl::unexpected(std::string("新版本文件不存在"));
  const bool had_target = files.exists(p.target);
  if (had_target) {
    // While the target is missing an existing backup holds the old launcher: never delete it then.
    if (files.exists(p.backup)) {
      if (auto r = files.remove(p.backup); !r) return tl::unexpected("删除旧备份失败: " + r.error());
    }
    if (auto linked = files.link(p.target, p.backup); !linked) {
      if (auto copied = files.copy(p.target, p.backup); !copied) {
        return tl::unexpected(fmt::format("备份当前启动器失败: {}; 复制回退也失败: {}", linked.error(), copied.error()));
      }
    }
  }
  if (auto copied = files.copy(p.source, p.target); !copied) {
    // The target is the launcher the backup was just made from.
    if (had_target) (void)files.remove(p.backup);
    return tl::unexpected("安装新版本失败: " + copied.error());
  }
  return {};
}

// A missing target with a backup: the old launcher, which a swap killed between moving it aside
// and putting the new one in left there. It goes back before anything else.
void roll_back(const UpdaterPaths& p, UpdaterFiles& files) {
  if (files.exists(p.target) || !files.exists(p.backup)) return;
  if (auto r = files.rename(p.backup, p.target); !r) append_update_log(p.log, "rollback failed: " + r.error());
}

}  // namespace

int swap_executable(const UpdaterPaths& paths, const UpdaterServices& services) {
  append_update_log(paths.log, "updater helper started");
  remove_dead_swap_leftovers(paths.target, paths.backup);
  roll_back(paths, services.files);
  std::string last_error;
  bool applied = false;
  for (int n = 1; n <= services.max_attempts; ++n) {
    auto r = attempt_swap(paths, services.files);
    if (r) {
      applied = true;
      break;
    }
    last_error = r.error();
    if (n == 1 || n % 10 == 0) append_update_log(paths.log, fmt::format("replace attempt {} failed: {}", n, last_error));
    roll_back(paths, services.files);
    services.pause(services.attempt_pause);
  }
  if (!applied) {
    append_update_log(paths.log, "update failed after retries: " + last_error);
    // The user is left with the launcher they had, running again.
    if (services.files.exists(paths.target)) {
      if (auto started = services.start(paths.target); !started) {
        append_update_log(paths.log, "failed to restart target: " + started.error().message);
      } else {
        append_update_log(paths.log, "previous launcher restarted");
      }
    }
    return 1;
  }
  append_update_log(paths.log, "update applied successfully, starting target");
  auto started = services.start(paths.target);
  if (!started) {
    append_update_log(paths.log, "failed to restart target: " + started.error().message);
  } else {
    (void)services.files.remove(paths.backup);
  }
  // Last: until here an updater started again with the same paths finishes the swap.
  (void)services.files.remove(paths.source);
  return started ? 0 : 1;
}

bool wait_for_process_end(int pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    // The descriptor becomes readable when the process ends.
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (r < 0 && errno == EINTR) continue;
      ::close(fd);
      return r > 0;
    }
  }
  if (errno == ESRCH) return true;
  // Without process descriptors: look again until it is gone.
  while (::kill(pid, 0) == 0 || errno == EPERM) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

int swap_executable_on_disk(const UpdaterPaths& paths, const std::string& wait_pid,
                            const DetachedSpawner& spawn_detached) {
  int pid = 0;
  auto [end, ec] = std::from_chars(wait_pid.data(), wait_pid.data() + wait_pid.size(), pid);
  if (ec == std::errc() && end == wait_pid.data() + wait_pid.size() && pid > 0) {
    // The new launcher must not meet the old one still holding the single-instance socket.
    if (!wait_for_process_end(pid, std::chrono::seconds(60))) {
      append_update_log(paths.log, fmt::format("launcher {} still running, replacing anyway", pid));
    }
  }
  DiskUpdaterFiles files;
  UpdaterServices services{
      files,
      [&spawn_detached](const fs::path& path) -> vornic::platform::Result<void> {
        vornic::platform::ProcessSpec spec;
        spec.program = path;
        auto pid = spawn_detached(spec);
        if (!pid) return tl::unexpected(pid.error());
        return {};
      },
      [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
  return swap_executable(paths, services);
}

}  // namespace quenvar::updates
