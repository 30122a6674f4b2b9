#pragma once
// Run a short-lived program and collect what it printed (e.g. `java -version`).

#include <chrono>
#include <stop_token>
#include <string>

#include "platform/error.h"
#include "platform/exit_status.h"
#include "platform/process.h"
#include "platform/process_launcher.h"

namespace vornic::platform {

struct CapturedRun {
  ExitStatus status = ExitStatus::exited(0);
  std::string stdout_text;
  std::string stderr_text;
};

// Starts `invocation` with both streams piped and collected (its own pipe settings and callbacks are
// replaced) and waits. Past `timeout` or on a stop request the child is killed and the result is
// an error (code ETIMEDOUT or ECANCELED). A child printing more than the invocation's
// `collect_limit` bytes on either stream is killed as it passes them, and the result is an error
// (code EMSGSIZE). A non-zero exit is not an error: see `status`.
Result<CapturedRun> run_capture(ProcessLauncher& launcher, ProcessSpec invocation,
                                std::chrono::milliseconds timeout, std::stop_token stop = {});

}  // namespace vornic::platform
