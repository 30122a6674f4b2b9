#include "platform/run_capture.h"

#include <cerrno>
#include <cstddef>
#include <limits>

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
  // One byte past the caller's bound is collected, so a stream that reached it tells it passed it.
  const std::size_t limit = invocation.collect_limit;
  if (limit < std::numeric_limits<std::size_t>::max()) invocation.collect_limit = limit + 1;
  auto process = launcher.spawn(std::move(invocation));
  if (!process) return tl::unexpected(process.error());

  auto status = (*process)->wait_for(timeout, stop);
  if (!status) {
    (*process)->kill();
    (*process)->wait();
    if (stop.stop_requested()) return fail(fmt::format("{} was cancelled", program), ECANCELED);
    return fail(fmt::format("{} did not finish within {} ms", program, timeout.count()), ETIMEDOUT);
  }
  CapturedRun run{*status, (*process)->read_all_stdout(), (*process)->read_all_stderr()};
  if (run.stdout_text.size() > limit || run.stderr_text.size() > limit) {
    return fail(fmt::format("{} printed more than {} bytes", program, limit), EMSGSIZE);
  }
  return run;
}

}  // namespace vornic::platform
