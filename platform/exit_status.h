#pragma once
// How a child process ended.

#include <optional>
#include <string>

namespace vornic::platform {

// Either a normal exit with a code or a death by a signal; the two are never confused.
class ExitStatus {
 public:
  static ExitStatus exited(int code) { return ExitStatus(false, code); }
  static ExitStatus killed_by_signal(int signal) { return ExitStatus(true, signal); }
  // Decodes a waitpid status word.
  static ExitStatus from_wait_status(int status);

  bool success() const { return !signaled_ && value_ == 0; }
  std::optional<int> exit_code() const;  // nullopt when killed by a signal
  std::optional<int> signal() const;     // nullopt when it exited
  // "exit code N" or "terminated by signal N".
  std::string text() const;

  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;

 private:
  ExitStatus(bool signaled, int value) : signaled_(signaled), value_(value) {}
  bool signaled_ = false;
  int value_ = 0;
};

}  // namespace vornic::platform
