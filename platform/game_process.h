#pragma once
// The game's own process: started with piped output and the launcher's standard input, watched
// through a pidfd together with both pipes and a kill switch. Unlike the helper processes of
// process_launcher.h, the game is never killed when its handle goes away: it may outlive the
// watch and the launcher itself.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/exit_status.h"

namespace vornic::platform {

struct GameProcessSpec {
  std::filesystem::path program;  // a path, never looked up on PATH
  std::vector<std::string> args;  // argv[1..]
  std::filesystem::path cwd;      // empty: ours
  std::optional<std::map<std::string, std::string>> env;  // nullopt: ours
};

// Our environment as a map, without the variables named in `without`.
std::map<std::string, std::string> current_environment_without(const std::vector<std::string>& without);

// A one-shot signal that ends a watch: fire() may come from any thread, before or during the
// watch, and more than once.
class KillSwitch {
 public:
  static Result<std::shared_ptr<KillSwitch>> create();
  ~KillSwitch();
  KillSwitch(const KillSwitch&) = delete;
  KillSwitch& operator=(const KillSwitch&) = delete;
  void fire();
  int fd() const { return fd_; }

 private:
  explicit KillSwitch(int fd) : fd_(fd) {}
  int fd_;
};

enum class GameStream { Stdout, Stderr };

// Receives each read of the game's output (at most 8192 bytes, split anywhere).
using GameOutputReceiver = std::function<void(GameStream stream, std::string_view bytes)>;

struct GameEnd {
  ExitStatus status = ExitStatus::exited(0);
  bool killed = false;  // ended by the kill switch
};

class GameProcess {
 public:
  // Starts the program with both output streams piped and every other descriptor of ours left
  // behind. Fails with the system's error.
  static Result<GameProcess> start(const GameProcessSpec& invocation);

  GameProcess(GameProcess&& other) noexcept;
  GameProcess& operator=(GameProcess&&) = delete;
  ~GameProcess();  // closes our ends only; the game goes on

  pid_t pid() const { return pid_; }

  // Delivers output until the game ends or `kill` fires (then the game is killed); either way
  // the game is waited for. After the end, what is left in the pipes is read as well, within
  // a bounded time and size, so the last lines are not lost. A pipe that fails to read is no
  // longer read; the game is still waited for. Errors: a failed wait or kill.
  Result<GameEnd> watch(const GameOutputReceiver& receive, const KillSwitch& kill);

  // Kills the game and waits for it (a launch cancelled right after the start).
  Result<ExitStatus> kill_and_wait();

 private:
  GameProcess(pid_t pid, int pidfd, int out, int err) : pid_(pid), pidfd_(pidfd), out_(out), err_(err) {}
  Result<ExitStatus> wait_exit();
  void drain(const GameOutputReceiver& receive);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool reaped_ = false;
};

}  // namespace vornic::platform
