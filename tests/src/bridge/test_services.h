#pragma once
// Services as a test of the command rows builds them: one plain HTTP client in every client's
// place, fake processes and clock, a configuration store under a temporary root (untouched unless
// a row loads), and only the desktop hooks the test gives. For test programs that link src/config.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/bridge/services.h"
#include "src/config/config_store.h"
#include "tests/fakes/fake_process_launcher.h"
#include "tests/fakes/held_clock.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::fakes {

// What would reach the desktop. The defaults reach nothing: pages and spawns succeed without
// effect and the file dialog is cancelled.
struct DesktopHooks {
  quenvar::WebPageOpener open_web_page = [](std::string_view) -> tl::expected<void, std::string> { return {}; };
  quenvar::DetachedSpawner spawn_detached = [](const platform::ProcessSpec&) -> platform::Result<int> {
    return 1;
  };
  quenvar::FileChooser choose_file =
      [](const quenvar::FileDialogRequest&) -> tl::expected<std::optional<std::string>, std::string> {
    return std::nullopt;
  };
};

struct TestServices {
  explicit TestServices(DesktopHooks hooks = {})
      : services{{}, http, http, processes, clock, java_paths, {}, [](std::string_view) {}, [](std::string_view) {},
                 [](const std::filesystem::path&) -> tl::expected<void, std::string> { return {}; },
                 std::move(hooks.open_web_page),
                 std::move(hooks.spawn_detached),
                 locks,
                 std::move(hooks.choose_file),
                 http,
                 http,
                 config,
                 http,
                 http,
                 http,
                 http,
                 http,
                 http,
                 {},
                 1,
                 {}} {}
  TestServices(const TestServices&) = delete;
  TestServices& operator=(const TestServices&) = delete;

  core::HttpClient http{core::shared_http_client_settings()};
  FakeProcessLauncher processes;
  HeldClock clock;
  java::JavaPathCache java_paths;
  platform::PathLocks locks;
  ScopedTempDir root;
  quenvar::ConfigStore config{root.path()};
  quenvar::Services services;
};

}  // namespace vornic::fakes
