/*
 * Sets up a throwaway launcher installation for the launch tests and records what each launch
 * reports. LaunchHarness builds it in a fixed order: it redirects the home and executable paths
 * into a temporary root, serves the fake version and points the service endpoints at the loopback
 * server, builds the Services bundle and a launch environment, and writes the instance's version
 * document and configuration. Recorder is shared by the app's "launch-progress" listener and the
 * environment's output callbacks. Tests wait on it because launch_game returns once the game is
 * spawned, while later events come from the launch's own threads.
 */
#pragma once
// A launcher installation for launch tests: a temporary root and home, loopback fakes of the
// version manifest, the version document, the asset index and the asset objects, the machine's
// JDK as Java, the fake game as the client JAR, and a recorder of events and output lines.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/game_process.h"
#include "platform/path_locks.h"
#include "platform/paths.h"
#include "src/bridge/app_handle.h"
#include "src/config/config_store.h"
#include "src/launch/launch_commands.h"
#include "src/launch/register_commands.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/patience.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/src/launch/fake_game_test.h"
#include "tests/src/launch/fake_version_service.h"
#include "vornic-core/http_client.h"
#include "vornic-core/sha.h"
#include "vornic-java/java_path_cache.h"

namespace vornic::fakes {

namespace fs = std::filesystem;

// Events and lines of every launch of one test; outlives the launch's own threads.
class Recorder {
 public:
  // Each append wakes every waiter so that the wait_* predicates run again against the new state.
  void event(const nlohmann::ordered_json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back(payload);
    changed_.notify_all();
  }
  void line(std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(text);
    changed_.notify_all();
  }
  // Returns a copy, so callers can walk it without holding the lock while launch threads keep
  // appending.
  std::vector<nlohmann::ordered_json> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Built from the copy returned by events(); every recorded payload must carry a string "stage",
  // or get<std::string> throws.
  std::vector<std::string> stages() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e["stage"].get<std::string>());
    return out;
  }
  // Waits until an event of that stage arrived.
  bool wait_for_stage(std::string_view stage) {
    std::unique_lock lock(mutex_);
    // The predicate scans every event recorded so far, including those of earlier launches on the
    // same harness, and gives false only after kPatience passes with no match.
    return changed_.wait_for(lock, kPatience, [&] {
      for (const auto& e : events_) {
        if (e["stage"] == stage) return true;
      }
      return false;
    });
  }
  // Waits until `n` events of that stage arrived.
  bool wait_for_stage_count(std::string_view stage, std::size_t n) {
    std::unique_lock lock(mutex_);
    // Counts over the whole history, so a second launch on one harness waits for a count of 2
    // rather than 1.
    return changed_.wait_for(lock, kPatience, [&] {
      return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                    [&](const auto& e) { return e["stage"] == stage; })) >= n;
    });
  }
  bool wait_for_line_starting(std::string_view prefix) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
      for (const auto& l : lines_) {
        if (l.starts_with(prefix)) return true;
      }
      return false;
    });
  }
  // Events come first and then lines, each group in its own order, so the text does not show how
  // the two interleaved in time; it only serves as failure output and as a haystack for find.
  std::string everything() const {
    std::string all;
    for (const auto& e : events()) all += e.dump() + "\n";
    for (const auto& l : lines()) all += l + "\n";
    return all;
  }

 private:
  // Mutable so the const readers can lock it; one mutex guards both vectors and the condition
  // variable's waits.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::ordered_json> events_;
  std::vector<std::string> lines_;
};


// Owns every collaborator a launch command needs; its members must outlive the launch environment
// and any thread that launch started.
class LaunchHarness {
 public:
  static constexpr std::uint32_t kInstanceId = 1;
  static constexpr const char* kFolder = "inst";

  // The folder name sets both instance_dir() and the instance's modpack id, so a non-ASCII folder
  // exercises path aliasing.
  explicit LaunchHarness(std::string folder = kFolder) : folder_(std::move(folder)) {
    root_ = tmp_ / "launcher";
    home_ = tmp_ / "home";
    fs::create_directories(root_);
    // Places the launcher executable inside the temporary root, so paths the launcher derives from
    // it resolve there; the destructor resets this.
    platform::set_executable_path_for_testing(root_ / "quenvar");
    // Points HOME and the three XDG directories into the temporary home, so nothing reaches the
    // real user's files; these process-wide variables are not restored afterwards.
    for (auto [name, dir] : {std::pair{"HOME", home_}, {"XDG_DATA_HOME", home_ / ".local/share"},
                             {"XDG_CONFIG_HOME", home_ / ".config"}, {"XDG_CACHE_HOME", home_ / ".cache"}}) {
      fs::create_directories(dir);
      ::setenv(name, dir.c_str(), 1);
    }
    ::setenv("FAKE_GAME_REPORT", report_path().c_str(), 1);
    ::setenv("FAKE_GAME_MODE", "exit", 1);
    // Must run before the endpoint URLs and write_instance below, because it routes the server and
    // fills document_.
    serve_version();
    endpoints_.version_manifest = server_.url("/mc/game/version_manifest_v2.json");
    endpoints_.asset_objects = server_.url("/objects");
    endpoints_.libraries = server_.url("/libraries");
    // The four Java download services point at a path the server has no route for, so the tests
    // depend only on the machine's JDK.
    for (std::string* api : {&endpoints_.adoptium_api, &endpoints_.azul_api, &endpoints_.foojay_api,
                             &endpoints_.graalvm_download}) {
      *api = server_.url("/no-java");
    }
    services_ = std::make_unique<quenvar::Services>(
        quenvar::Services{endpoints_, http_, http_, processes_, clock_, java_paths_, {},
                          [](std::string_view) {}, [](std::string_view) {}, {}, {}, {}, instance_locks_, {}, http_, http_,
                          config_, http_, http_, http_, http_, http_, http_,
                          platform::GameProcess::start,
                          static_cast<int>(::getpid()),
                          [](std::string_view) {}});
    // Resolves the /usr/bin/java symlink chain and climbs two levels, for example
    // /usr/lib/jvm/x/bin/java becomes /usr/lib/jvm/x.
    services_->environment.java_home = fs::canonical("/usr/bin/java").parent_path().parent_path().string();
    fresh_environment();
    // Captures the shared Recorder by value, so the listener keeps it alive for as long as the app
    // holds the callback.
    app_.listen("launch-progress", [r = recorder_](std::string_view, const nlohmann::ordered_json& p) { r->event(p); });
    write_instance();
    write_config({});
  }
  // A new launcher process as far as the launch can tell: empty slot and loader caches.
  // The switches the composition root would have read from the environment.
  quenvar::EnvironmentSwitches& switches() { return services_->environment; }
  // Replaces env_ wholesale, so a test that customises echo or started_delay must do it after this
  // call; InstalledInstanceRelaunches and the echo test rely on that order.
  void fresh_environment() {
    env_ = quenvar::launch::make_launch_environment(*services_);
    env_->out = [r = recorder_](std::string_view line) { r->line(line); };
    // Error lines share the output callback, so both kinds land in the recorder's single list of
    // lines.
    env_->errors = env_->out;
    // A game that ends is reported "completed" however long a loaded machine takes to run the
    // JVM; tests of a game still running shorten this themselves.
    env_->started_delay = kPatience;
  }

  ~LaunchHarness() { platform::set_executable_path_for_testing(std::nullopt); }

  // By default an offline account named Steve; none leaves the configuration with no account at
  // all.
  struct AccountSetup {
    std::string username = "Steve";
    std::string type = "offline";
    std::optional<std::string> uuid = std::nullopt;
    std::optional<std::string> token = std::nullopt;
    bool none = false;
  };

  // Loads the stored configuration, replaces its instances and accounts, and saves it again. A
  // failed ASSERT returns only from this function, and gtest then records the failure in the test.
  void write_config(const AccountSetup& account, std::uint32_t max_memory_mb = 512) {
    auto config = config_.load();
    ASSERT_TRUE(config) << config.error();
    config->instances.clear();
    quenvar::Instance instance;
    instance.id = kInstanceId;
    instance.name = "测试整合包";
    instance.game_version = "1.20.1";
    instance.instance_name = folder_;
    instance.modpack_id = "local:" + folder_;
    // Marked installed, so the launch goes straight to preflight and does not try to install the
    // modpack.
    instance.install_state = quenvar::InstallState::Installed;
    config->instances.push_back(instance);
    config->accounts.clear();
    if (!account.none) {
      config->accounts.push_back(
          quenvar::Account{"a1", account.username, std::nullopt, account.type, account.uuid, account.token});
      config->selected_account.id = "a1";
    }
    // A fixed 512 MiB with automatic sizing off gives the JVM settings a known value that the
    // end-to-end test looks for in the log.
    config->java.max_memory_mb = max_memory_mb;
    config->java.auto_memory = false;
    config->java.java_args = "-Dquenvar.test=yes";
    ASSERT_TRUE(config_.save(*config));
  }

  fs::path instance_dir() const { return root_ / ".modpacks" / folder_; }
  fs::path report_path() const { return tmp_ / "report.txt"; }
  std::string report() const { return read_file(report_path()); }
  bool has_report() const { return fs::exists(report_path()); }
  // Deleting the report lets has_report() tell whether the next launch actually started the game.
  void forget_report() const { fs::remove(report_path()); }

  int config_loads() const { return config_loads_->load(); }
  FakeHttpServer& server() { return server_; }
  quenvar::launch::LaunchEnvironment& env() { return *env_; }
  Recorder& recorder() { return *recorder_; }
  const quenvar::AppHandle& app() const { return app_; }
  std::string asset_path() const { return fake_asset_path(); }

  // Launches always target instance 1, the only instance write_config stores.
  quenvar::CommandResult launch() { return quenvar::launch::launch_game(*env_, app_, kInstanceId); }
  quenvar::CommandResult cancel(std::uint32_t id = kInstanceId) {
    return quenvar::launch::cancel_launch_command(*env_, app_, id);
  }

 private:
  // Reads the JAR at QUENVAR_FAKE_GAME_JAR; when the build had no JDK that path is empty, but the
  // fixture's SetUp has already skipped the test.
  void serve_version() { document_ = serve_fake_version(server_, read_file(QUENVAR_FAKE_GAME_JAR)); }

  // Places the served document in the instance folder, so the launch starts with the version
  // document already on disk.
  void write_instance() { write_file(instance_dir() / "1.20.1.json", document_); }

  std::string folder_;
  // Declared before root_, home_ and config_, because those are built from tmp_ and members
  // initialise in declaration order.
  ScopedTempDir tmp_;
  fs::path root_, home_;
  FakeHttpServer server_;
  std::string document_;
  core::ServiceEndpoints endpoints_;
  core::HttpClient http_{core::shared_http_client_settings()};
  platform::RealProcessLauncher processes_;
  platform::SteadyClock clock_;
  java::JavaPathCache java_paths_;
  platform::PathLocks instance_locks_;
  // The store's loads, counted by the line each load begins with.
  std::shared_ptr<std::atomic<int>> config_loads_ = std::make_shared<std::atomic<int>>(0);
  // Counts a load each time the store logs its load-attempt line, which is what AVanillaLaunch
  // compares before and after a launch.
  quenvar::ConfigStore config_{tmp_ / "launcher", [loads = config_loads_](std::string_view line) {
                                 if (line.find("尝试加载配置文件") != std::string_view::npos) ++*loads;
                               }};
  std::unique_ptr<quenvar::Services> services_;
  // Shared, because fresh_environment can replace it while a test keeps using env() between
  // launches.
  std::shared_ptr<quenvar::launch::LaunchEnvironment> env_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  quenvar::AppHandle app_;
};

}  // namespace vornic::fakes
