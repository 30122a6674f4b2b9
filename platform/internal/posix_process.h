#pragma once
// The handle of a child started by RealProcessLauncher.

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/process.h"

namespace vornic::platform::internal {

// Owns a spawned child: a waiter thread reaps it, one reader thread per pipe delivers its output.
class PosixProcess final : public Process {
 public:
  // Takes ownership of the read ends (-1 when a stream is not piped).
  // A stream without a callback collects at most `collect_limit` bytes (see ProcessSpec).
  PosixProcess(pid_t pid, int stdout_fd, int stderr_fd, LineCallback on_stdout,
               LineCallback on_stderr, std::size_t collect_limit);
  ~PosixProcess() override;
  PosixProcess(const PosixProcess&) = delete;
  PosixProcess& operator=(const PosixProcess&) = delete;

  // Starts the threads; on failure the child is killed and reaped.
  Result<void> start();

  int pid() const override { return pid_; }
  ExitStatus wait() override;
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout,
                                     std::stop_token stop) override;
  ExitStatus wait(std::stop_token stop) override;
  void kill() override;
  std::string read_all_stdout() override;
  std::string read_all_stderr() override;

 private:
  struct Stream {
    int fd = -1;
    LineCallback on_line;
    bool is_open = false;   // until the reader has finished
    std::string collected;  // whole text when there is no callback
    std::thread reader;
  };

  void reap();
  void read_stream(Stream& stream);
  bool read_chunks(Stream& stream, std::string& pending, std::string& collected);
  bool is_finished() const;  // with mutex_ held
  std::string read_all(Stream& stream);

  const pid_t pid_;
  const std::size_t collect_limit_;
  int wake_fd_ = -1;  // becomes readable when the readers must stop
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<ExitStatus> status_;  // set once reaped; until then pid_ cannot be reused
  Stream stdout_;
  Stream stderr_;
  std::thread waiter_;
};

}  // namespace vornic::platform::internal
