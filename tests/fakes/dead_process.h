#pragma once
// The id of a process that has ended and been reaped, for naming what a killed process left.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vornic::fakes {

// Ids are reused only after the whole range wraps, far beyond one test's life.
inline std::string dead_process_id() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return std::to_string(child);
}

}  // namespace vornic::fakes
