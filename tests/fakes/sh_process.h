#pragma once
// A real process running a shell script, for the tests of the code that starts processes.

#include <string>
#include <utility>

#include "platform/process.h"

namespace vornic::fakes {

// Runs `script` with /bin/sh -c.
inline platform::ProcessSpec sh_process(std::string script) {
  platform::ProcessSpec invocation;
  invocation.program = "/bin/sh";
  invocation.args = {"-c", std::move(script)};
  return invocation;
}

}  // namespace vornic::fakes
