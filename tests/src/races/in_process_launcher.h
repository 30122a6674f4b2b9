#pragma once
// The whole launcher inside the test's process, for races between commands: the composition
// root's services (pointed at loopback fakes) and its real command table, a temporary launcher
// root and home, calls dispatched by name with JSON arguments as the page sends them, and one
// ordered record of every event and every answer.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "src/app/composition.h"
#include "src/bridge/app_handle.h"
#include "src/bridge/command_result.h"
#include "src/bridge/command_table.h"
#include "tests/fakes/patience.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::fakes {

namespace fs = std::filesystem;

using Answer = quenvar::CommandResult;

// One thing that happened, in the order the launcher did it: an event to the page, or the answer
// of a call ("answer:" and the command's name; `payload` holds the result or {"error": text}).
struct Happening {
  std::string name;
  nlohmann::ordered_json payload;
};

class Timeline {
 public:
  void add(std::string name, nlohmann::ordered_json payload);
  std::vector<Happening> all() const;
  // Waits until `n` happenings match (at least one by default); false after kPatience (a hung
  // launcher). `match` runs under the timeline's lock: it must not use the timeline.
  bool wait_for(const std::function<bool(const Happening&)>& match, std::size_t n = 1) const;
  std::size_t count(const std::function<bool(const Happening&)>& match) const;
  std::string dump() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Happening> happenings_;
};

// A "launch-progress" event of that stage.
std::function<bool(const Happening&)> launch_stage(std::string stage);
// A "launch-progress" event that ends the launch as the page sees it.
bool is_launch_end(const Happening& h);

class InProcessLauncher {
 public:
  // Sets the process's home and launcher root to fresh temporary folders, then builds the
  // services with `endpoints` and the command table from them.
  explicit InProcessLauncher(core::ServiceEndpoints endpoints);
  // Waits for every call still running: they use the services.
  ~InProcessLauncher();
  InProcessLauncher(const InProcessLauncher&) = delete;
  InProcessLauncher& operator=(const InProcessLauncher&) = delete;

  // Dispatches as the page does; the answer also goes on the timeline.
  std::future<Answer> call(std::string name, const nlohmann::ordered_json& args = nlohmann::ordered_json::object());
  Answer run(std::string name, const nlohmann::ordered_json& args = nlohmann::ordered_json::object());

  // Called with every log line, on the thread that writes it, once the line went to standard
  // output: a test asks for a command at a point of an operation that sends no event there. An
  // empty hook ends the calls.
  void on_log_line(std::function<void(std::string_view line)> hook);

  const quenvar::AppHandle& app() const { return app_; }
  Timeline& timeline() { return *timeline_; }
  quenvar::ConfigStore& config() { return services_->services().config; }
  // The switches the composition root read from the process; a test changes those the commands
  // read on each call (such as JAVA_HOME) before its first call.
  quenvar::EnvironmentSwitches& environment() { return services_->services().environment; }
  fs::path root() const { return root_; }
  fs::path home() const { return home_; }

 private:
  ScopedTempDir tmp_;
  fs::path root_, home_;
  std::shared_ptr<Timeline> timeline_ = std::make_shared<Timeline>();
  quenvar::AppHandle app_;
  std::unique_ptr<quenvar::LauncherServices> services_;
  quenvar::CommandTable table_;
  std::mutex calls_mutex_;
  std::condition_variable calls_changed_;
  std::size_t calls_running_ = 0;
  struct LogHook {
    std::mutex mutex;
    std::shared_ptr<const std::function<void(std::string_view)>> hook;
  };
  std::shared_ptr<LogHook> log_hooks_ = std::make_shared<LogHook>();
};

}  // namespace vornic::fakes
