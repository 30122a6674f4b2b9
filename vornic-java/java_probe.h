#pragma once
// Asking a Java executable for its version ("-version"), with a time limit and a stop token.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/exit_status.h"
#include "platform/process_launcher.h"
#include "vornic-java/java_version_output.h"

namespace vornic::java {

// A healthy runtime answers in well under a second; a hung one must not hold a launch.
inline constexpr std::chrono::milliseconds kJavaProbeTimeout{15000};
// A version banner is a few hundred bytes; a program printing far more on a stream is no runtime.
inline constexpr std::size_t kJavaProbeOutputLimit = 64 * 1024;

enum class JavaProbeOutcome {
  Ran,         // the program ran to its end; `status` and `output` hold what it did
  NotStarted,  // it could not be started (missing, not executable, a folder, ...)
  TimedOut,    // it ran past the time limit and was killed
  Cancelled,   // the stop token fired and it was killed
  TooMuchOutput,  // it printed more than kJavaProbeOutputLimit on a stream and was killed
};

struct JavaProbeResult {
  JavaProbeOutcome outcome = JavaProbeOutcome::NotStarted;
  std::optional<platform::ExitStatus> status;  // set when it ran
  JavaVersionOutput output;                    // read from standard error, then standard output
  std::string error;                           // why it did not run, for logs
};

// Runs `java -version` with both streams collected; never throws, never blocks past `timeout`.
JavaProbeResult probe_java_version(platform::ProcessLauncher& launcher,
                                   const std::filesystem::path& java, std::stop_token stop = {},
                                   std::chrono::milliseconds timeout = kJavaProbeTimeout);

}  // namespace vornic::java
