#include "platform/run_capture.h"

#include <cerrno>

#include <fmt/format.h>

namespace vornic::platform {

Result<CapturedRun> run_capture(ProcessLauncher& launcher, ProcessSpec invocation,
                                std::chrono::milliseconds timeout, std::stop_token stop) {
  std::string program = invocation.program.string();
  invocation.pipe_stdout = true;
  invocation.pipe_stderr = true;
  invocation.merge_stderr = false;
  invocation.on_stdout_line = nullptr;
  invocation.on_stderr_line = nullptr;
  auto process = launcher.spawn(std::move(invocation));
  if (!process) return tl::unexpected(process.error());

  auto status = (*process)->wait_for(timeout, stop);
  if (!status) {
    (*process)->kill();
    (*process)->wait();
    if (stop.stop_requested()) return fail(fmt::format("{} was cancelled", program), ECANCELED);
    return fail(fmt::format("{} did not finish within {} ms", program, timeout.count()), ETIMEDOUT);
  }
  return CapturedRun{*status, (*process)->read_all_stdout(), (*process)->read_all_stderr()};
}

}  // namespace vornic::platform
