#pragma once
// A process launcher for tests: records every invocation it is asked to start and plays scripted runs.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/exit_status.h"
#include "platform/process.h"
#include "platform/process_launcher.h"

namespace vornic::fakes {

// What one fake child does. Its lines are delivered at spawn (to the invocation's callbacks, or
// collected for read_all_*), honouring the invocation's pipe and merge settings.
struct FakeRun {
  platform::ExitStatus status = platform::ExitStatus::exited(0);
  std::vector<std::string> stdout_lines = {};
  std::vector<std::string> stderr_lines = {};
  bool runs_until_killed = false;  // waits block until kill() or a stop; then "signal 9"
  std::optional<platform::Error> spawn_error = std::nullopt;  // spawn fails with this (nothing recorded runs)
};

class FakeProcessLauncher final : public platform::ProcessLauncher {
 public:
  using Responder = std::function<FakeRun(const platform::ProcessSpec&)>;

  // The run given to every spawn when no responder is set.
  void set_default_run(FakeRun run);
  // Chooses a run per invocation (e.g. per program path); replaces the default run.
  void set_responder(Responder responder);

  platform::Result<std::unique_ptr<platform::Process>> spawn(platform::ProcessSpec invocation) override;

  // Every invocation passed to spawn, in order, including those whose spawn failed.
  std::vector<platform::ProcessSpec> spawned() const;
  // How many times kill() was called on processes of this launcher.
  std::size_t kill_count() const;

  // Counts the fake processes report back to, alive as long as any of them.
  struct Shared {
    std::atomic<std::size_t> kills{0};
  };

 private:
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  mutable std::mutex mutex_;
  FakeRun default_run_;
  Responder responder_;
  std::vector<platform::ProcessSpec> spawned_;
};

}  // namespace vornic::fakes
