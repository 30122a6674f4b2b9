#include "platform/process_launcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "platform/internal/posix_process.h"
#include "platform/internal/spawn.h"

namespace vornic::platform {
namespace fs = std::filesystem;
namespace {

using internal::ChildStream;

// A pipe whose ends close themselves; both ends are close-on-exec, so no other child inherits them.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    for (int fd : {read, write}) {
      if (fd >= 0) ::close(fd);
    }
  }
  int open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    read = fds[0];
    write = fds[1];
    // With one of our standard streams closed a pipe end could land on 0-2 and be replaced by
    // the child's own redirections; keep both ends above them.
    for (int* fd : {&read, &write}) {
      if (*fd > 2) continue;
      int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
      if (moved < 0) return errno;
      ::close(std::exchange(*fd, moved));
    }
    return 0;
  }
};

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A NUL byte would silently cut an argument or variable short; '=' in a name would change which
// variable the child sees.
Result<void> check_invocation(const ProcessSpec& invocation) {
  if (invocation.program.empty()) return fail("no program to start", EINVAL);
  if (has_nul(invocation.program.native())) return fail("program path holds a NUL byte", EINVAL);
  for (const auto& arg : invocation.args) {
    if (has_nul(arg)) return fail(fmt::format("argument of {} holds a NUL byte", invocation.program.string()), EINVAL);
  }
  if (invocation.env) {
    for (const auto& [name, value] : *invocation.env) {
      if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) {
        return fail(fmt::format("invalid environment variable name for {}", invocation.program.string()), EINVAL);
      }
    }
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<Process>> RealProcessLauncher::spawn(ProcessSpec invocation) {
  if (auto ok = check_invocation(invocation); !ok) return tl::unexpected(ok.error());
  // A relative program means relative to our directory, not to the child's cwd.
  std::error_code ec;
  fs::path program = fs::absolute(invocation.program, ec);
  if (ec) return fail(fmt::format("cannot start {}: {}", invocation.program.string(), ec.message()), ec.value());

  Pipe out, err;
  int rc = invocation.pipe_stdout ? out.open() : 0;
  if (rc == 0 && invocation.pipe_stderr && !invocation.merge_stderr) rc = err.open();
  if (rc != 0) return fail(fmt::format("cannot start {}: {}", program.string(), std::strerror(rc)), rc);

  // Own process group (so kill() reaches its children too), stdin from /dev/null.
  internal::ChildSetup child;
  child.in = ChildStream::dev_null();
  if (out.write >= 0) child.out = ChildStream::descriptor(out.write);
  if (invocation.merge_stderr) child.err = ChildStream::child_stdout();
  if (err.write >= 0) child.err = ChildStream::descriptor(err.write);
  child.group = internal::ChildGroup::OwnGroup;
  child.cwd = invocation.cwd;
  pid_t pid = -1;
  rc = internal::spawn_child(pid, program, invocation.args, invocation.env, child);
  if (rc != 0) return fail(fmt::format("cannot start {}: {}", program.string(), std::strerror(rc)), rc);

  // The parent keeps only the read ends; the child holds the write ends until it exits.
  for (int* fd : {&out.write, &err.write}) {
    if (*fd >= 0) ::close(std::exchange(*fd, -1));
  }
  auto process = std::make_unique<internal::PosixProcess>(
      pid, std::exchange(out.read, -1), std::exchange(err.read, -1),
      std::move(invocation.on_stdout_line), std::move(invocation.on_stderr_line), invocation.collect_limit);
  if (auto started = process->start(); !started) return tl::unexpected(started.error());
  return std::unique_ptr<Process>(std::move(process));
}

Result<int> spawn_detached(const ProcessSpec& invocation) {
  if (auto ok = check_invocation(invocation); !ok) return tl::unexpected(ok.error());
  std::error_code ec;
  fs::path program = fs::absolute(invocation.program, ec);
  if (ec) return fail(fmt::format("cannot start {}: {}", invocation.program.string(), ec.message()), ec.value());

  // A session of its own, so the end of our process group or terminal does not end it; only
  // /dev/null on 0-2, every other descriptor closed.
  internal::ChildSetup child;
  child.in = child.out = child.err = ChildStream::dev_null();
  child.group = internal::ChildGroup::OwnSession;
  child.close_other_descriptors = true;
  child.cwd = invocation.cwd;
  pid_t pid = -1;
  int rc = internal::spawn_child(pid, program, invocation.args, invocation.env, child);
  if (rc != 0) return fail(fmt::format("cannot start {}: {}", program.string(), std::strerror(rc)), rc);
  return static_cast<int>(pid);
}

}  // namespace vornic::platform
