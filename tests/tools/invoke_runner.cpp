/*
 * Starts child processes with posix_spawn, each with an explicit argument list and environment,
 * and collects their output through files rather than pipes. start_captured and
 * start_with_output_on only prepare file actions and hand them to spawn_with, which starts the
 * program and frees those actions. run_captured builds on start_captured, waits for the exit and
 * reads both files back. Nothing here goes through a shell, so arguments reach the program exactly
 * as given.
 */
#include "tests/tools/invoke_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "tests/fakes/scoped_temp_dir.h"

extern char** environ;

namespace vornic::fakes {

namespace fs = std::filesystem;

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

namespace {

// Starts `argv` in `env` with the file actions `actions` (destroyed here).
pid_t spawn_with(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 posix_spawn_file_actions_t& actions) {
  // posix_spawn takes mutable C strings; the copies keep the callers' vectors const.
  std::vector<std::string> argv_s = argv, env_s = env;
  std::vector<char*> argv_p, envp;
  for (auto& s : argv_s) argv_p.push_back(s.data());
  argv_p.push_back(nullptr);
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so argv[0] must be a path; the file actions are destroyed
  // after it whether the start succeeded or not.
  int rc = posix_spawn(&pid, argv_p[0], &actions, nullptr, argv_p.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

pid_t start_captured(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
                     const std::vector<std::string>& env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both files are truncated, so reusing the same paths overwrites an earlier run's output.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  return spawn_with(argv, env, actions);
}

pid_t start_with_output_on(const std::vector<std::string>& argv, int out_fd, const std::vector<std::string>& env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is redirected; standard error stays this process's.
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  return spawn_with(argv, env, actions);
}

RunResult run_captured(const std::vector<std::string>& argv, const fs::path& dir, const std::vector<std::string>& env) {
  RunResult run;
  const fs::path out = dir / "out.txt", err = dir / "err.txt";
  pid_t pid = start_captured(argv, out, err, env);
  // A failed start leaves exit_code at -1 with empty output.
  if (pid < 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal also counts as -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = vornic::fakes::read_file(out);
  run.err = vornic::fakes::read_file(err);
  return run;
}

std::string last_line(const std::string& text) {
  std::string last;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Empty lines, including one left by a trailing newline, are skipped.
    if (!line.empty()) last = line;
  }
  return last;
}

}  // namespace vornic::fakes
