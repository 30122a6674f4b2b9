#include "platform/internal/spawn.h"

#include <csignal>

extern char** environ;

namespace vornic::platform::internal {

SpawnSetup::SpawnSetup() {
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);
}

SpawnSetup::~SpawnSetup() {
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
}

int set_child_signals(SpawnSetup& s, short extra_flags) {
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  int rc = posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extra_flags);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&s.attr, &defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&s.attr, &none);
  return rc;
}

int spawn_program(pid_t& pid, const std::filesystem::path& program, const SpawnSetup& s,
                  const std::vector<std::string>& args,
                  const std::optional<std::map<std::string, std::string>>& env) {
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
