/*
 * Runs an executable with -version through run_capture and sorts the result into a
 * JavaProbeOutcome. The errno codes from run_capture become the timeout, cancel, too-much-output
 * and not-started outcomes.
 */
#include "vornic-java/java_probe.h"

#include <cerrno>

#include "platform/run_capture.h"
#include "vornic-core/child_environment.h"

namespace vornic::java {

JavaProbeResult probe_java_version(platform::ProcessLauncher& launcher,
                                   const std::filesystem::path& java, std::stop_token stop,
                                   std::chrono::milliseconds timeout) {
  JavaProbeResult result;
  // A stop already requested returns Cancelled without starting any process.
  if (stop.stop_requested()) {
    result.outcome = JavaProbeOutcome::Cancelled;
    return result;
  }
  platform::ProcessSpec invocation;
  invocation.program = java;
  invocation.args = {"-version"};
  invocation.env = core::child_environment();
  invocation.collect_limit = kJavaProbeOutputLimit;
  auto run = platform::run_capture(launcher, std::move(invocation), timeout, stop);
  if (!run) {
    result.error = run.error().message;
    // ETIMEDOUT, ECANCELED and EMSGSIZE each get their own outcome; any other code counts as
    // NotStarted.
    if (run.error().code == ETIMEDOUT) {
      result.outcome = JavaProbeOutcome::TimedOut;
    } else if (run.error().code == ECANCELED) {
      result.outcome = JavaProbeOutcome::Cancelled;
    } else if (run.error().code == EMSGSIZE) {
      result.outcome = JavaProbeOutcome::TooMuchOutput;
    } else {
      result.outcome = JavaProbeOutcome::NotStarted;
    }
    return result;
  }
  result.outcome = JavaProbeOutcome::Ran;
  // A non-zero exit still counts as Ran; the status is kept for callers to judge.
  result.status = run->status;
  // Runtimes print the version on standard error; some wrappers use standard output.
  result.output = read_java_version_output(run->stderr_text + "\n" + run->stdout_text);
  return result;
}

}  // namespace vornic::java
