#include "platform/internal/spawn.h"

#include <fcntl.h>
#include <spawn.h>

#include <csignal>

extern char** environ;

namespace vornic::platform::internal {
namespace {

// posix_spawn's attribute and file-action objects, destroyed on every return path.
struct SpawnObjects {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnObjects() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnObjects() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnObjects(const SpawnObjects&) = delete;
  SpawnObjects& operator=(const SpawnObjects&) = delete;
};

int set_signals_and_group(SpawnObjects& s, ChildGroup group) {
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (group == ChildGroup::OwnGroup) flags |= POSIX_SPAWN_SETPGROUP;
  if (group == ChildGroup::OwnSession) flags |= POSIX_SPAWN_SETSID;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  int rc = posix_spawnattr_setflags(&s.attr, flags);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&s.attr, &defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&s.attr, &none);
  if (rc == 0 && group == ChildGroup::OwnGroup) rc = posix_spawnattr_setpgroup(&s.attr, 0);
  return rc;
}

int redirect(SpawnObjects& s, int target, const ChildStream& from) {
  switch (from.kind) {
    case ChildStream::Kind::Ours:
      return 0;
    case ChildStream::Kind::DevNull:
      return posix_spawn_file_actions_addopen(&s.actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY,
                                              0);
    case ChildStream::Kind::Descriptor:
      return posix_spawn_file_actions_adddup2(&s.actions, from.fd, target);
    case ChildStream::Kind::ChildStdout:
      return posix_spawn_file_actions_adddup2(&s.actions, 1, target);
  }
  return 0;
}

int prepare(SpawnObjects& s, const ChildSetup& child) {
  int rc = set_signals_and_group(s, child.group);
  if (rc == 0) rc = redirect(s, 0, child.in);
  if (rc == 0) rc = redirect(s, 1, child.out);
  if (rc == 0) rc = redirect(s, 2, child.err);
  if (rc == 0 && child.close_other_descriptors) rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  if (rc == 0 && !child.cwd.empty()) rc = posix_spawn_file_actions_addchdir_np(&s.actions, child.cwd.c_str());
  return rc;
}

}  // namespace

int spawn_child(pid_t& pid, const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::optional<std::map<std::string, std::string>>& env, const ChildSetup& child) {
  SpawnObjects s;
  if (int rc = prepare(s, child); rc != 0) return rc;
  // posix_spawn takes char* const*; these copies own the text the pointers point into.
  std::vector<std::string> env_entries;
  std::vector<char*> envp;
  if (env) {
    for (const auto& [name, value] : *env) env_entries.push_back(name + "=" + value);
    for (auto& entry : env_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  std::string argv0 = program.string();
  std::vector<std::string> arg_copies = args;
  std::vector<char*> argv{argv0.data()};
  for (auto& arg : arg_copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return posix_spawn(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), env ? envp.data() : environ);
}

}  // namespace vornic::platform::internal
