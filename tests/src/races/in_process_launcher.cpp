/*
 * Runs the launcher's real command table inside the test process. The constructor builds the
 * services and replaces the desktop-facing ones with stubs. `call` dispatches a command by name
 * and resolves a future when its reply comes, and every page event and every answer is appended to
 * one shared `Timeline`. A count of running calls, kept under `calls_mutex_`, lets the destructor
 * wait for every reply before the services go away. Log lines reach an optional test hook that is
 * swapped under its own lock.
 */
#include "tests/src/races/in_process_launcher.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/paths.h"
#include "src/bridge/dispatcher.h"
#include "tests/fakes/test_home.h"

namespace vornic::fakes {
namespace {

// Stands in for the window: what the page would receive goes on the timeline.
class TimelineWindow final : public quenvar::AppWindowSide {
 public:
  explicit TimelineWindow(std::shared_ptr<Timeline> timeline) : timeline_(std::move(timeline)) {}
  // The page receives text, so the payload is parsed back into JSON for the timeline; text that is
  // not JSON makes `parse` throw.
  tl::expected<void, std::string> send_to_page(std::string_view name, const std::string& payload_json) override {
    timeline_->add(std::string(name), nlohmann::ordered_json::parse(payload_json));
    return {};
  }
  // A command asking to exit does nothing here, so the test process keeps running.
  void request_exit(int) override {}

 private:
  std::shared_ptr<Timeline> timeline_;
};

}  // namespace

void Timeline::add(std::string name, nlohmann::ordered_json payload) {
  std::lock_guard lock(mutex_);
  happenings_.push_back({std::move(name), std::move(payload)});
  // Every `wait_for` wakes and counts its matches again.
  changed_.notify_all();
}

std::vector<Happening> Timeline::all() const {
  std::lock_guard lock(mutex_);
  return happenings_;
}

// The predicate is checked again on each `add`. After `kPatience` the predicate's last value is
// returned, so with `n` 2 and only one match the result is false.
bool Timeline::wait_for(const std::function<bool(const Happening&)>& match, std::size_t n) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kPatience, [&] {
    return static_cast<std::size_t>(std::count_if(happenings_.begin(), happenings_.end(), match)) >= n;
  });
}

std::size_t Timeline::count(const std::function<bool(const Happening&)>& match) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(happenings_.begin(), happenings_.end(), match));
}

// The copy comes from `all()`, so the lock is held only for the copy and the formatting runs
// outside it.
std::string Timeline::dump() const {
  std::string text;
  for (const Happening& h : all()) text += h.name + " " + h.payload.dump() + "\n";
  return text;
}

std::function<bool(const Happening&)> launch_stage(std::string stage) {
  return [stage = std::move(stage)](const Happening& h) {
    return h.name == "launch-progress" && h.payload["stage"] == stage;
  };
}

bool is_launch_end(const Happening& h) { return h.name == "launch-progress" && h.payload["is_finished"] == true; }

// The home and the executable path are set before the services are built, so that paths the
// services work out from them fall inside the temporary folder.
InProcessLauncher::InProcessLauncher(core::ServiceEndpoints endpoints) {
  root_ = tmp_ / "launcher";
  home_ = tmp_ / "home";
  fs::create_directories(root_);
  use_home(home_);
  platform::set_executable_path_for_testing(root_ / "quenvar");
  app_ = quenvar::AppHandle(std::make_shared<TimelineWindow>(timeline_));
  services_ = std::make_unique<quenvar::LauncherServices>(std::move(endpoints));
  // Nothing reaches the desktop: no browser, file manager, dialog or detached program.
  quenvar::Services& services = services_->services();
  services.open_web_page = [timeline = timeline_](std::string_view address) -> tl::expected<void, std::string> {
    timeline->add("open_web_page", std::string(address));
    return {};
  };
  services.open_folder = [](const fs::path&) -> tl::expected<void, std::string> { return {}; };
  services.choose_file = [](const quenvar::FileDialogRequest&) -> tl::expected<std::optional<std::string>, std::string> {
    return std::nullopt;
  };
  services.spawn_detached = [](const platform::ProcessSpec&) -> platform::Result<int> { return 1; };
  // The hook is shared with the sink: a watcher of a game may still write after the launcher ends.
  services.log = [hooks = log_hooks_, sink = services.log](std::string_view line) {
    sink(line);
    std::shared_ptr<const std::function<void(std::string_view)>> hook;
    {
      std::lock_guard lock(hooks->mutex);
      hook = hooks->hook;
    }
    if (hook) (*hook)(line);
  };
  auto table = quenvar::launcher_command_table(services_->services());
  // A table that cannot be built fails the constructor.
  if (!table) throw std::runtime_error(table.error());
  table_ = std::move(*table);
}

InProcessLauncher::~InProcessLauncher() {
  std::unique_lock lock(calls_mutex_);
  calls_changed_.wait(lock, [&] { return calls_running_ == 0; });
  platform::set_executable_path_for_testing(std::nullopt);
}

std::future<Answer> InProcessLauncher::call(std::string name, const nlohmann::ordered_json& args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  // The arguments go through their text form and the core parser, as the page's JSON would.
  auto value = core::json::parse(args.dump());
  if (!value) throw std::runtime_error("arguments are not JSON: " + value.error().message);
  {
    std::lock_guard lock(calls_mutex_);
    // The count rises before dispatch, so the destructor waits even for a reply that comes on
    // another thread.
    ++calls_running_;
  }
  // The answer goes on the timeline before the promise is set. The count drops last, so the
  // destructor cannot return while a reply still uses `this`.
  auto reply = [this, promise, name](tl::expected<std::string, std::string> text) {
    Answer a = text ? Answer(nlohmann::ordered_json::parse(*text)) : tl::unexpected(text.error());
    timeline_->add("answer:" + name, a ? *a : nlohmann::ordered_json{{"error", a.error()}});
    promise->set_value(std::move(a));
    std::lock_guard lock(calls_mutex_);
    --calls_running_;
    calls_changed_.notify_all();
  };
  if (!quenvar::dispatch_command(table_, app_,
                                 quenvar::CommandCall{name, quenvar::CommandArgs::from_json(std::move(*value)), reply})) {
    // An unknown command still resolves the future and lowers the count.
    reply(tl::unexpected(quenvar::not_found_error(name)));
  }
  return answer;
}

void InProcessLauncher::on_log_line(std::function<void(std::string_view line)> hook) {
  std::shared_ptr<const std::function<void(std::string_view)>> shared;
  // An empty hook is stored as null, and the log lambda skips it.
  if (hook) shared = std::make_shared<const std::function<void(std::string_view)>>(std::move(hook));
  std::lock_guard lock(log_hooks_->mutex);
  log_hooks_->hook = std::move(shared);
}

Answer InProcessLauncher::run(std::string name, const nlohmann::ordered_json& args) {
  return call(std::move(name), args).get();
}

}  // namespace vornic::fakes
