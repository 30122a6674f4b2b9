#include "platform/exit_status.h"

#include <sys/wait.h>

#include <fmt/format.h>

namespace vornic::platform {

ExitStatus ExitStatus::from_wait_status(int status) {
  if (WIFSIGNALED(status)) return killed_by_signal(WTERMSIG(status));
  return exited(WEXITSTATUS(status));
}

std::optional<int> ExitStatus::exit_code() const {
  if (signaled_) return std::nullopt;
  return value_;
}

std::optional<int> ExitStatus::signal() const {
  if (!signaled_) return std::nullopt;
  return value_;
}

std::string ExitStatus::text() const {
  return signaled_ ? fmt::format("terminated by signal {}", value_)
                   : fmt::format("exit code {}", value_);
}

}  // namespace vornic::platform
