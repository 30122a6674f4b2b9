// The warm launch of an installed 1.20.1 instance, from the launch_game call to the fake game's
// first line of main, against starting the same final Java command directly. Ten alternating
// runs of each in one process; prints both medians and, last, their ratio.
//
//   bench_launch FAKE_GAME_JAR

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/game_process.h"
#include "platform/path_locks.h"
#include "platform/paths.h"
#include "platform/process_launcher.h"
#include "src/config/config_store.h"
#include "src/launch/launch_commands.h"
#include "src/launch/register_commands.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/src/launch/fake_version_instance.h"
#include "tests/src/launch/fake_version_service.h"
#include "vornic-core/http_client.h"
#include "vornic-java/java_path_cache.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits until the fake game has written its report (its first act in main).
bool wait_for(const fs::path& report) {
  const auto limit = Clock::now() + std::chrono::minutes(2);
  while (!fs::exists(report)) {
    if (Clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

double median_ms(std::vector<Clock::duration> runs) {
  std::sort(runs.begin(), runs.end());
  const auto mid = runs[runs.size() / 2 - 1] + runs[runs.size() / 2];
  return std::chrono::duration<double, std::milli>(mid).count() / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_launch FAKE_GAME_JAR\n");
    return 2;
  }
  vornic::fakes::ScopedTempDir tmp;
  const fs::path root = tmp / "launcher", home = tmp / "home", report = tmp / "report.txt";
  fs::create_directories(root);
  vornic::platform::set_executable_path_for_testing(root / "quenvar");
  for (auto [name, dir] : {std::pair{"HOME", home}, {"XDG_DATA_HOME", home / ".local/share"},
                           {"XDG_CONFIG_HOME", home / ".config"}, {"XDG_CACHE_HOME", home / ".cache"}}) {
    fs::create_directories(dir);
    ::setenv(name, dir.c_str(), 1);
  }
  ::setenv("FAKE_GAME_REPORT", report.c_str(), 1);
  ::setenv("FAKE_GAME_MODE", "exit", 1);

  vornic::fakes::FakeHttpServer server;
  const std::string document = vornic::fakes::serve_fake_version(server, vornic::fakes::read_file(argv[1]));
  vornic::core::ServiceEndpoints endpoints;
  endpoints.version_manifest = server.url("/mc/game/version_manifest_v2.json");
  endpoints.asset_objects = server.url("/objects");
  vornic::core::HttpClient http{vornic::core::shared_http_client_settings()};
  vornic::platform::RealProcessLauncher processes;
  vornic::platform::SteadyClock clock;
  vornic::java::JavaPathCache java_paths;
  vornic::platform::PathLocks instance_locks;
  quenvar::ConfigStore config_store{root};
  quenvar::Services services{endpoints,      http,           http, processes, clock, java_paths, {},
                             [](std::string_view) {}, [](std::string_view) {}, {}, {}, {}, instance_locks, {},
                             http,           http,           config_store, http, http, http, http, http, http,
                             vornic::platform::GameProcess::start, static_cast<int>(::getpid()),
                             [](std::string_view) {}};
  services.environment.java_home = fs::canonical("/usr/bin/java").parent_path().parent_path().string();
  auto env = quenvar::launch::make_launch_environment(services);
  env->out = [](std::string_view) {};
  env->errors = env->out;

  auto config = config_store.load();
  if (!config) return std::fprintf(stderr, "%s\n", config.error().c_str()), 1;
  config->instances = {vornic::fakes::fake_version_instance("bench")};
  config->java.max_memory_mb = 1024;
  if (!config_store.save(*config)) return 1;
  vornic::fakes::write_file(root / ".modpacks" / "inst" / "1.20.1.json", document);

  quenvar::AppHandle app;
  auto launch_once = [&]() -> Clock::duration {
    fs::remove(report);
    const auto start = Clock::now();
    auto result = quenvar::launch::launch_game(*env, app, 1);
    if (!result || !wait_for(report)) {
      std::fprintf(stderr, "launch failed: %s\n", result ? "no report" : result.error().c_str());
      std::exit(1);
    }
    return Clock::now() - start;
  };
  launch_once();  // the install: everything after it is a warm launch

  // The final command, as the game saw it.
  std::vector<std::string> command;
  std::istringstream lines(vornic::fakes::read_file(report));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("cmd=")) command.push_back(line.substr(4));
  }
  const fs::path java = fs::canonical("/usr/bin/java");
  auto direct_once = [&]() -> Clock::duration {
    fs::remove(report);
    const auto start = Clock::now();
    auto game = vornic::platform::GameProcess::start({java, command, root / ".modpacks" / "inst", std::nullopt});
    if (!game || !wait_for(report)) {
      std::fprintf(stderr, "direct start failed\n");
      std::exit(1);
    }
    const auto took = Clock::now() - start;
    auto kill = vornic::platform::KillSwitch::create();
    (void)game->watch([](vornic::platform::GameStream, std::string_view) {}, **kill);
    return took;
  };

  std::vector<Clock::duration> ours, direct;
  for (int round = 0; round < 10; ++round) {
    ours.push_back(launch_once());
    direct.push_back(direct_once());
  }
  const double a = median_ms(ours), b = median_ms(direct);
  std::printf("warm launch_game: median %.1f ms\n", a);
  std::printf("direct java:      median %.1f ms\n", b);
  std::printf("ratio ours/direct = %.3f\n", a / b);
  std::fflush(stdout);
  std::_Exit(0);  // the launches' watchers may still run
}
