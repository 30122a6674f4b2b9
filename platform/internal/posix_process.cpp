#include "platform/internal/posix_process.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace vornic::platform::internal {

PosixProcess::PosixProcess(pid_t pid, int stdout_fd, int stderr_fd, LineCallback on_stdout,
                           LineCallback on_stderr, std::size_t collect_limit)
    : pid_(pid), collect_limit_(collect_limit) {
  stdout_.fd = stdout_fd;
  stdout_.on_line = std::move(on_stdout);
  stderr_.fd = stderr_fd;
  stderr_.on_line = std::move(on_stderr);
}

PosixProcess::~PosixProcess() {
  kill();
  for (std::thread* t : {&waiter_, &stdout_.reader, &stderr_.reader}) {
    if (t->joinable()) t->join();
  }
  for (int fd : {stdout_.fd, stderr_.fd, wake_fd_}) {
    if (fd >= 0) ::close(fd);
  }
}

Result<void> PosixProcess::start() {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  int err = errno;
  if (wake_fd_ >= 0) {
    try {
      for (Stream* s : {&stdout_, &stderr_}) {
        if (s->fd < 0) continue;
        s->is_open = true;
        s->reader = std::thread([this, s] { read_stream(*s); });
      }
      waiter_ = std::thread([this] { reap(); });
      return {};
    } catch (const std::system_error& e) {
      err = e.code().value();
    }
  }
  // Without its threads nobody would reap or drain the child: end it here.
  kill();
  if (!waiter_.joinable()) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    status_ = ExitStatus::from_wait_status(status);
  }
  return fail(fmt::format("cannot watch process {}: {}", pid_, std::strerror(err)), err);
}

void PosixProcess::reap() {
  // Wait without reaping, so kill() can still signal the pid safely; reap under the lock.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(mutex_);
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    // Only a process that sets SIGCHLD to SIG_IGN loses the status (the kernel reaps for it).
    status_ = r == pid_ ? ExitStatus::from_wait_status(status) : ExitStatus::exited(-1);
  }
  changed_.notify_all();
}

void PosixProcess::read_stream(Stream& stream) {
  std::string pending;    // bytes after the last '\n'
  std::string collected;  // everything, when there is no callback
  bool at_eof = read_chunks(stream, pending, collected);
  if (at_eof && !pending.empty()) {
    if (stream.on_line) stream.on_line(pending);
  }
  {
    std::lock_guard lock(mutex_);
    stream.is_open = false;
    stream.collected = std::move(collected);
  }
  changed_.notify_all();
}

// Reads until end of stream (true) or until the readers are told to stop (false).
bool PosixProcess::read_chunks(Stream& stream, std::string& pending, std::string& collected) {
  std::array<char, 16384> buffer{};
  for (;;) {
    std::array<pollfd, 2> fds{{{stream.fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    if (fds[0].revents == 0) continue;
    ssize_t n = ::read(stream.fd, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return true;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    if (!stream.on_line) {
      if (chunk.size() > collect_limit_ - collected.size()) {
        // Past the bound the rest is of no use to the caller: the child is stopped, not drained.
        collected.append(chunk.substr(0, collect_limit_ - collected.size()));
        kill();
        return false;
      }
      collected.append(chunk);
      continue;
    }
    pending.append(chunk);
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      stream.on_line(std::string_view(pending).substr(start, nl - start));
    }
    pending.erase(0, start);
  }
}

bool PosixProcess::is_finished() const {
  return status_.has_value() && !stdout_.is_open && !stderr_.is_open;
}

ExitStatus PosixProcess::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return is_finished(); });
  return *status_;
}

std::optional<ExitStatus> PosixProcess::wait_for(std::chrono::milliseconds timeout,
                                                 std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, stop, timeout, [this] { return is_finished(); })) {
    return std::nullopt;
  }
  return *status_;
}

ExitStatus PosixProcess::wait(std::stop_token stop) {
  {
    std::unique_lock lock(mutex_);
    if (changed_.wait(lock, stop, [this] { return is_finished(); })) return *status_;
  }
  kill();
  return wait();
}

void PosixProcess::kill() {
  {
    std::lock_guard lock(mutex_);
    if (!status_) {
      // Not yet reaped, so the pid (and the group it leads) is still ours.
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);  // in case the child left its group
    }
  }
  if (wake_fd_ >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }
}

std::string PosixProcess::read_all(Stream& stream) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !stream.is_open; });
  return stream.collected;
}

std::string PosixProcess::read_all_stdout() { return read_all(stdout_); }
std::string PosixProcess::read_all_stderr() { return read_all(stderr_); }

}  // namespace vornic::platform::internal
