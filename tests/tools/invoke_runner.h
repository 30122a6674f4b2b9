#pragma once
// Runs a program of the end-to-end tests (quenvar-invoke, the launcher binary) as a separate
// process and hands back what it printed.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vornic::fakes {

struct RunResult {
  int exit_code = -1;  // -1 when the program did not start or did not exit on its own
  std::string out;
  std::string err;
};

// This process's environment, as NAME=VALUE entries a test may extend or filter.
std::vector<std::string> current_environment();

// Starts `argv` (argv[0] a path) in `env` with standard output and error written to the two
// files; yields the process id, or -1 when it did not start.
pid_t start_captured(const std::vector<std::string>& argv, const std::filesystem::path& out,
                     const std::filesystem::path& err, const std::vector<std::string>& env = current_environment());

// Starts `argv` (argv[0] a path) in `env` with standard output on `out_fd` and standard error
// this process's; yields the process id, or -1 when it did not start.
pid_t start_with_output_on(const std::vector<std::string>& argv, int out_fd,
                           const std::vector<std::string>& env = current_environment());

// Runs `argv` in `env` to its end; the output goes through out.txt and err.txt in `dir`.
RunResult run_captured(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                       const std::vector<std::string>& env = current_environment());

// The last line of `text` that is not empty: the command's answer, after its log lines.
std::string last_line(const std::string& text);

}  // namespace vornic::fakes
