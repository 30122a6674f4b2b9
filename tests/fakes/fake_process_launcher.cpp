/*
 * Stands in for the process launcher in tests. spawn records each ProcessSpec, takes its FakeRun
 * from the responder when one is set or else from the default, and returns a FakeProcess that
 * hands over all its scripted output at once. A FakeProcess has either already ended or runs until
 * kill, and its waits block on a condition variable that kill wakes. Kills are counted in state
 * shared with the launcher, so kill_count still sees processes that were destroyed.
 */
#include "tests/fakes/fake_process_launcher.h"

#include <condition_variable>
#include <csignal>

namespace vornic::fakes {
namespace {

using platform::ExitStatus;
using platform::ProcessSpec;

// A scripted child: output is handed over at spawn; it either has already ended or runs until
// killed.
class FakeProcess final : public platform::Process {
 public:
  FakeProcess(int pid, FakeRun run, std::shared_ptr<FakeProcessLauncher::Shared> shared)
      : pid_(pid), run_(std::move(run)), shared_(std::move(shared)) {}

  void deliver(ProcessSpec& invocation) {
    // Lines of an unpiped stream are dropped. Piped lines go to the callback when one is set,
    // otherwise into the text that read_all returns, each ending with a newline.
    auto emit = [](const LineList& lines, bool piped, const platform::LineCallback& cb,
                   std::string& text) {
      if (!piped) return;
      for (const auto& line : lines) {
        if (cb) {
          cb(line);
        } else {
          text += line + "\n";
        }
      }
    };
    emit(run_.stdout_lines, invocation.pipe_stdout, invocation.on_stdout_line, stdout_);
    if (invocation.merge_stderr) {
      // Merged stderr follows stdout's piping and callback, and comes after all stdout lines.
      emit(run_.stderr_lines, invocation.pipe_stdout, invocation.on_stdout_line, stdout_);
    } else {
      emit(run_.stderr_lines, invocation.pipe_stderr, invocation.on_stderr_line, stderr_);
    }
  }

  int pid() const override { return pid_; }

  ExitStatus wait() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return has_ended(); });
    return status();
  }

  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout,
                                     std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    // Returns nullopt both on timeout and on a stop request while the process still runs.
    if (!changed_.wait_for(lock, stop, timeout, [this] { return has_ended(); })) return std::nullopt;
    return status();
  }

  ExitStatus wait(std::stop_token stop) override {
    {
      std::unique_lock lock(mutex_);
      if (changed_.wait(lock, stop, [this] { return has_ended(); })) return status();
    }
    // A stop request kills the process, so the second wait returns the killed status at once.
    kill();
    return wait();
  }

  void kill() override {
    // Counted on every call, even for a process that has already ended.
    shared_->kills++;
    {
      std::lock_guard lock(mutex_);
      // An ended process keeps its scripted status.
      if (!has_ended()) killed_ = true;
    }
    changed_.notify_all();
  }

  std::string read_all_stdout() override { return stdout_; }
  std::string read_all_stderr() override { return stderr_; }

 private:
  using LineList = std::vector<std::string>;
  bool has_ended() const { return killed_ || !run_.runs_until_killed; }
  ExitStatus status() const { return killed_ ? ExitStatus::killed_by_signal(SIGKILL) : run_.status; }

  const int pid_;
  FakeRun run_;
  std::shared_ptr<FakeProcessLauncher::Shared> shared_;
  std::string stdout_;
  std::string stderr_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool killed_ = false;
};

}  // namespace

void FakeProcessLauncher::set_default_run(FakeRun run) {
  std::lock_guard lock(mutex_);
  default_run_ = std::move(run);
}

void FakeProcessLauncher::set_responder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

platform::Result<std::unique_ptr<platform::Process>> FakeProcessLauncher::spawn(ProcessSpec invocation) {
  Responder responder;
  FakeRun run;
  int pid = 0;
  {
    std::lock_guard lock(mutex_);
    spawned_.push_back(invocation);
    responder = responder_;
    run = default_run_;
    // Counts from 100001, one per recorded spawn.
    pid = 100000 + static_cast<int>(spawned_.size());
  }
  // Called unlocked, so a responder may look at spawned().
  if (responder) run = responder(invocation);
  // A failed spawn still stays in spawned() and uses up its pid.
  if (run.spawn_error) return tl::unexpected(*run.spawn_error);
  auto process = std::make_unique<FakeProcess>(pid, std::move(run), shared_);
  process->deliver(invocation);
  return std::unique_ptr<platform::Process>(std::move(process));
}

std::vector<ProcessSpec> FakeProcessLauncher::spawned() const {
  std::lock_guard lock(mutex_);
  return spawned_;
}

std::size_t FakeProcessLauncher::kill_count() const { return shared_->kills.load(); }

}  // namespace vornic::fakes
