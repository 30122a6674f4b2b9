#pragma once
// A child process: what to start, and the handle of a started one.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exit_status.h"

namespace vornic::platform {

// Receives one line of output without its '\n'; a last line without '\n' is delivered at the end.
// Called on a reader thread of the process (one per pipe), never after wait has returned.
using LineCallback = std::function<void(std::string_view line)>;

// What to start. The program runs directly with this argv: no shell ever reads the arguments.
struct ProcessSpec {
  std::filesystem::path program;  // a path, never looked up on PATH (see find_all_in_path)
  std::vector<std::string> args;  // argv[1..]; argv[0] is the program path
  std::optional<std::map<std::string, std::string>> env;  // nullopt: inherit ours
  std::filesystem::path cwd;      // empty: inherit ours
  bool pipe_stdout = false;       // not piped: the child writes to our own stream
  bool pipe_stderr = false;
  bool merge_stderr = false;      // stderr goes wherever stdout goes (2>&1)
  // With a callback a piped stream is delivered line by line; without one it is collected
  // for read_all_stdout / read_all_stderr.
  LineCallback on_stdout_line;
  LineCallback on_stderr_line;
  // A collected stream keeps at most this many bytes: a child printing more is killed (with its
  // group) as soon as it passes them, and the stream reads as its first `collect_limit` bytes.
  std::size_t collect_limit = std::numeric_limits<std::size_t>::max();
};

// Handle of a started child, which runs in its own process group (standard input is /dev/null).
// Dropping a handle whose child still runs kills the child and its group.
class Process {
 public:
  virtual ~Process() = default;

  virtual int pid() const = 0;

  // Waits for the exit and for every piped line to be delivered.
  virtual ExitStatus wait() = 0;
  // As wait, but gives up (nullopt, the child keeps running) after `timeout` or on a stop request.
  virtual std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout,
                                             std::stop_token stop = {}) = 0;
  // As wait, but a stop request kills the child and returns the status that follows.
  virtual ExitStatus wait(std::stop_token stop) = 0;

  // SIGKILL to the child's process group; output not yet read is dropped. Harmless after exit.
  virtual void kill() = 0;

  // Blocks until the stream is closed, then returns all it carried; empty when the stream was
  // not piped or went to a line callback. With merge_stderr, stderr text is in stdout.
  virtual std::string read_all_stdout() = 0;
  virtual std::string read_all_stderr() = 0;
};

}  // namespace vornic::platform
