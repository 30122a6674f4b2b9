#include "platform/game_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "platform/internal/spawn.h"

extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace vornic::platform {
namespace {

constexpr std::size_t kReadSize = 8192;
// After the exit, output still in the pipes is read for at most this long and this much; a
// grandchild holding the pipes open must not keep the report back.
constexpr std::chrono::seconds kDrainTime{2};
constexpr std::size_t kDrainBytes = 4 * 1024 * 1024;

Error system_error(std::string_view what, int code) {
  return Error{code, fmt::format("{}: {}", what, std::strerror(code))};
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(std::exchange(fd, -1));
}

// Both ends close-on-exec and above the standard descriptors.
int open_pipe(int (&fds)[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  for (int& fd : fds) {
    if (fd > 2) continue;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return errno;
    ::close(std::exchange(fd, moved));
  }
  return 0;
}

ExitStatus status_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return ExitStatus::exited(info.si_status);
  return ExitStatus::killed_by_signal(info.si_status);
}

}  // namespace

std::map<std::string, std::string> current_environment_without(const std::vector<std::string>& without) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    const auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string name(text.substr(0, eq));
    if (std::find(without.begin(), without.end(), name) != without.end()) continue;
    env.emplace(std::move(name), std::string(text.substr(eq + 1)));
  }
  return env;
}

Result<std::shared_ptr<KillSwitch>> KillSwitch::create() {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return tl::unexpected(system_error("eventfd", errno));
  return std::shared_ptr<KillSwitch>(new KillSwitch(fd));
}

KillSwitch::~KillSwitch() { close_fd(fd_); }

void KillSwitch::fire() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
}

Result<GameProcess> GameProcess::start(const GameProcessSpec& invocation) {
  for (const auto& arg : invocation.args) {
    if (arg.find('\0') != std::string::npos) return fail("argument holds a NUL byte", EINVAL);
  }
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  auto close_all = [&] {
    for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) close_fd(*fd);
  };
  if (int rc = open_pipe(out); rc != 0) return close_all(), tl::unexpected(system_error("pipe", rc));
  if (int rc = open_pipe(err); rc != 0) return close_all(), tl::unexpected(system_error("pipe", rc));

  internal::ChildSetup child;
  child.out = internal::ChildStream::descriptor(out[1]);
  child.err = internal::ChildStream::descriptor(err[1]);
  // Whatever descriptor of ours was opened without close-on-exec stays with us.
  child.close_other_descriptors = true;
  child.cwd = invocation.cwd;
  pid_t pid = -1;
  const int rc = internal::spawn_child(pid, invocation.program, invocation.args, invocation.env, child);
  close_fd(out[1]);
  close_fd(err[1]);
  if (rc != 0) {
    close_all();
    return tl::unexpected(system_error("posix_spawn", rc));
  }
  // The child is not reaped until we wait, so its pid cannot be reused before the pidfd exists.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    const int code = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    close_all();
    return tl::unexpected(system_error("pidfd_open", code));
  }
  ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  for (int fd : {out[0], err[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return GameProcess(pid, pidfd, out[0], err[0]);
}

GameProcess::GameProcess(GameProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      out_(std::exchange(other.out_, -1)),
      err_(std::exchange(other.err_, -1)),
      reaped_(other.reaped_) {}

GameProcess::~GameProcess() {
  close_fd(out_);
  close_fd(err_);
  close_fd(pidfd_);
}

Result<ExitStatus> GameProcess::wait_exit() {
  siginfo_t info{};
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED) != 0) {
    if (errno != EINTR) return tl::unexpected(system_error("waitid", errno));
  }
  reaped_ = true;
  return status_of(info);
}

Result<ExitStatus> GameProcess::kill_and_wait() {
  if (reaped_) return fail("the game was already waited for", ECHILD);
  if (::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) {
    return tl::unexpected(system_error("pidfd_send_signal", errno));
  }
  return wait_exit();
}

void GameProcess::drain(const GameOutputReceiver& receive) {
  const auto deadline = std::chrono::steady_clock::now() + kDrainTime;
  std::size_t total = 0;
  std::array<char, kReadSize> buffer;
  while ((out_ >= 0 || err_ >= 0) && total < kDrainBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    std::array<pollfd, 2> fds{pollfd{out_, POLLIN, 0}, pollfd{err_, POLLIN, 0}};
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_ : err_;
      if (fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0) {
        total += static_cast<std::size_t>(n);
        receive(i == 0 ? GameStream::Stdout : GameStream::Stderr, std::string_view(buffer.data(), n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_fd(fd);
      }
    }
  }
}

Result<GameEnd> GameProcess::watch(const GameOutputReceiver& receive, const KillSwitch& kill) {
  std::array<char, kReadSize> buffer;
  std::minstd_rand order(static_cast<unsigned>(pid_));
  for (;;) {
    std::array<pollfd, 4> fds{pollfd{out_, POLLIN, 0}, pollfd{err_, POLLIN, 0}, pollfd{pidfd_, POLLIN, 0},
                              pollfd{kill.fd(), POLLIN, 0}};
    int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(system_error("poll", errno));
    }
    // Start at a different source each time so that none is starved.
    const std::size_t first = order() % fds.size();
    for (std::size_t k = 0; k < fds.size(); ++k) {
      const std::size_t i = (first + k) % fds.size();
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (i < 2) {
        int& fd = i == 0 ? out_ : err_;
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
          receive(i == 0 ? GameStream::Stdout : GameStream::Stderr, std::string_view(buffer.data(), n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          close_fd(fd);  // ended or failed: not read again; the game is still watched
        }
      } else if (i == 2) {
        auto status = wait_exit();
        if (!status) return tl::unexpected(status.error());
        drain(receive);
        return GameEnd{*status, false};
      } else {
        auto status = kill_and_wait();
        if (!status) return tl::unexpected(status.error());
        return GameEnd{*status, true};
      }
    }
  }
}

}  // namespace vornic::platform
