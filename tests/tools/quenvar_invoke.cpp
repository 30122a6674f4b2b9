// quenvar-invoke: runs one launcher command without a window, for end-to-end tests.
//
//   quenvar-invoke [--root DIR] [--home DIR] [--endpoints FILE] [--java-roots DIRS] [--record-spawns]
//                  COMMAND [ARGS_JSON]
//
// --root DIR        the launcher root (where the executable would be)
// --home DIR        stands for the user's home: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME,
//                   XDG_CACHE_HOME and XDG_RUNTIME_DIR all point under it
// --endpoints FILE  a JSON ServiceEndpoints record naming the services to talk to
// --java-roots DIRS stand for the machine's Java install folders (/usr/lib/jvm, ...): DIRS
//                   ":"-separated, empty for none, so a test hides the runtimes installed there
// --record-spawns   programs the launcher would start detached (the updater copy) are not
//                   started but printed as {"spawn": {"program": path, "args": [...]}}
//
// Events go to standard error as JSON lines {"event": name, "payload": value} (an exit request
// as {"exit": code}); the result goes to standard output as JSON with exit code 0, or the error
// text with exit code 1. Usage errors exit with 2.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "src/app/composition.h"
#include "src/bridge/app_handle.h"
#include "src/bridge/command_table.h"
#include "src/bridge/dispatcher.h"
#include "tests/fakes/test_home.h"

namespace {

namespace fs = std::filesystem;
namespace json = vornic::core::json;

// Stands in for the window: what the page would receive is printed instead.
class PrintingWindow : public quenvar::AppWindowSide {
 public:
  tl::expected<void, std::string> send_to_page(std::string_view name,
                                               const std::string& payload_json) override {
    std::lock_guard lock(mutex_);
    std::cerr << R"({"event":)" << nlohmann::json(std::string(name)).dump() << R"(,"payload":)"
              << payload_json << "}" << std::endl;
    return {};
  }
  void request_exit(int code) override {
    std::lock_guard lock(mutex_);
    std::cerr << R"({"exit":)" << code << "}" << std::endl;
  }

 private:
  std::mutex mutex_;
};

struct Options {
  std::optional<fs::path> root;
  std::optional<fs::path> home;
  std::optional<fs::path> endpoints;
  std::optional<std::vector<fs::path>> java_roots;
  bool record_spawns = false;
  std::string command;
  std::string args = "{}";
};

int usage(const std::string& problem) {
  std::cerr << "quenvar-invoke: " << problem << "\n"
            << "usage: quenvar-invoke [--root DIR] [--home DIR] [--endpoints FILE] [--java-roots DIRS] "
               "[--record-spawns] COMMAND [ARGS_JSON]\n";
  return 2;
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--root" || a == "--home" || a == "--endpoints") && i + 1 < argc) {
      fs::path value = fs::absolute(argv[++i]);
      (a == "--root" ? o.root : a == "--home" ? o.home : o.endpoints) = value;
    } else if (a == "--java-roots" && i + 1 < argc) {
      o.java_roots.emplace();
      std::string dirs = argv[++i];
      for (std::size_t start = 0; start < dirs.size();) {
        std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start) o.java_roots->push_back(fs::absolute(dirs.substr(start, end - start)));
        start = end + 1;
      }
    } else if (a == "--record-spawns") {
      o.record_spawns = true;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) return std::nullopt;
  o.command = positional[0];
  if (positional.size() == 2) o.args = positional[1];
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) return usage("expected a command name and at most one JSON argument");
  if (options->home) vornic::fakes::use_home(*options->home);
  if (options->root) vornic::platform::set_executable_path_for_testing(*options->root / "quenvar");
  vornic::core::ServiceEndpoints endpoints;
  if (options->endpoints) {
    auto loaded = vornic::core::load_service_endpoints(*options->endpoints);
    if (!loaded) return usage("cannot read endpoints " + options->endpoints->string() + ": " + loaded.error().message);
    endpoints = std::move(*loaded);
  }
  auto args = json::parse(options->args);
  if (!args) return usage("arguments are not JSON: " + args.error().message);

  quenvar::AppHandle app(std::make_shared<PrintingWindow>());
  // The same composition root as the launcher: real services, every subsystem's rows.
  quenvar::LauncherServices services(std::move(endpoints));
  if (options->java_roots) services.services().java_install_roots = *options->java_roots;
  if (options->record_spawns) {
    services.services().spawn_detached =
        [](const vornic::platform::ProcessSpec& spec) -> vornic::platform::Result<int> {
      nlohmann::json line{{"spawn", {{"program", spec.program.string()}, {"args", spec.args}}}};
      std::cerr << line.dump() << std::endl;
      return 1;
    };
  }
  auto table = quenvar::launcher_command_table(services.services());
  if (!table) {
    std::cout << table.error() << std::endl;
    return 1;
  }
  std::promise<tl::expected<std::string, std::string>> answer;
  quenvar::CommandCall call{options->command, quenvar::CommandArgs::from_json(std::move(*args)),
                            [&answer](tl::expected<std::string, std::string> a) {
                              answer.set_value(std::move(a));
                            }};
  if (!quenvar::dispatch_command(*table, app, std::move(call))) {
    std::cout << quenvar::not_found_error(options->command) << std::endl;
    return 1;
  }
  auto result = answer.get_future().get();
  std::cout << (result ? *result : result.error()) << std::endl;
  std::cerr.flush();
  // Threads a command started may still run; they must not outlive static destruction.
  std::fflush(nullptr);
  std::_Exit(result ? 0 : 1);
}
