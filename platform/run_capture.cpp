#include "platform/run_capture.h"

#include <cerrno>

#include <fmt/format.h>

namespace vornic::platform {

Result<CapturedRun> run_capture(ProcessLauncher& launcher, ProcessSpec spec,
                                std::chrono::milliseconds timeout, std::stop_token stop) {
  std::string program = spec.program.string();
  spec.pipe_stdout = true;
  spec.pipe_stderr = true;
  spec.merge_stderr = false;
  spec.on_stdout_line = nullptr;
  spec.on_stderr_line = nullptr;
  auto process = launcher.spawn(std::move(spec));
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
