#pragma once
// The one posix_spawn set-up every child of ours goes through. A caller describes where the
// child's standard streams come from, its process group, whether our other descriptors are closed
// and its working folder; spawn_child turns that into attributes and file actions, always in the
// same order: signals and group, stdin, stdout, stderr, descriptor closing, working folder.
// Every child also starts with default SIGPIPE (ours is ignored, and an ignored signal would be
// inherited) and no blocked signals.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornic::platform::internal {

// Where one of the child's standard streams comes from.
struct ChildStream {
  enum class Kind {
    Ours,         // inherited from us as it is
    DevNull,      // /dev/null, read-only for stdin, write-only otherwise
    Descriptor,   // our descriptor `fd`, e.g. a pipe's write end
    ChildStdout,  // stderr only: whatever the child's stdout is after its own redirection
  };
  Kind kind = Kind::Ours;
  int fd = -1;

  static ChildStream ours() { return {}; }
  static ChildStream dev_null() { return {Kind::DevNull}; }
  static ChildStream descriptor(int fd) { return {Kind::Descriptor, fd}; }
  static ChildStream child_stdout() { return {Kind::ChildStdout}; }
};

enum class ChildGroup {
  Ours,        // stays in our process group
  OwnGroup,    // a group of its own, so one kill() reaches its children too
  OwnSession,  // a session of its own, so the end of our group or terminal does not end it
};

struct ChildSetup {
  ChildStream in, out, err;
  ChildGroup group = ChildGroup::Ours;
  // Closes every descriptor from 3 up in the child, so one we opened without close-on-exec
  // stays with us.
  bool close_other_descriptors = false;
  std::filesystem::path cwd;  // empty: ours
};

// Starts `program` with argv[0] = `program`, then `args`, and `env` (nullopt: ours), set up as
// `child` says. Returns posix_spawn's error number (or that of the set-up), 0 on success.
int spawn_child(pid_t& pid, const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::optional<std::map<std::string, std::string>>& env, const ChildSetup& child);

}  // namespace vornic::platform::internal
