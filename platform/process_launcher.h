#pragma once
// Starting child processes, behind an interface tests replace.

#include <memory>

#include "platform/error.h"
#include "platform/process.h"

namespace vornic::platform {

// Starts child processes; tests hand code a fake that records what it was asked to start.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Fails (with errno as code) when the program cannot be started: missing, not executable,
  // bad cwd, or an argument or environment entry holding a NUL byte.
  virtual Result<std::unique_ptr<Process>> spawn(ProcessSpec invocation) = 0;
};

// posix_spawn with an argv array, close-on-exec pipes and a process group of its own.
class RealProcessLauncher final : public ProcessLauncher {
 public:
  Result<std::unique_ptr<Process>> spawn(ProcessSpec invocation) override;
};

// Starts a program that outlives us and is never waited for: a session of its own, standard
// input, output and error on /dev/null, no other descriptor of ours inherited. Returns its pid.
// Fails as RealProcessLauncher::spawn does; pipes, callbacks and merge_stderr are ignored.
Result<int> spawn_detached(const ProcessSpec& invocation);

}  // namespace vornic::platform
