#pragma once
// The composition root: the only place the launcher's real services are made. Start-up (and the
// test tools, which run the same commands without a window) build one LauncherServices, then
// the command table from it; a subsystem whose rows cannot be registered stops start-up.

#include <filesystem>
#include <optional>
#include <span>

#include <tl/expected.hpp>

#include "src/bridge/command_rows.h"
#include "src/config/config_store.h"

namespace quenvar {

// Owns the real objects behind `services()`; lives as long as the command table built from it.
class LauncherServices {
 public:
  // `endpoints`: the real services unless a test tool points them elsewhere. The CurseForge API
  // client is made for the API address given here.
  explicit LauncherServices(vornic::core::ServiceEndpoints endpoints = {});
  LauncherServices(const LauncherServices&) = delete;
  LauncherServices& operator=(const LauncherServices&) = delete;

  const Services& services() const { return services_; }
  // For test tools that swap one service for a fake before the table is built.
  Services& services() { return services_; }

 private:
  vornic::core::HttpClient http_;
  vornic::core::HttpClient downloads_;
  vornic::platform::RealProcessLauncher processes_;
  vornic::platform::SteadyClock clock_;
  vornic::java::JavaPathCache java_paths_;
  vornic::platform::PathLocks instance_locks_;
  vornic::core::HttpClient dlc_api_;
  vornic::core::HttpClient pack_archives_;
  vornic::core::HttpClient modrinth_files_;
  vornic::core::HttpClient curseforge_files_;
  vornic::core::HttpClient curseforge_api_;
  vornic::core::HttpClient pack_repair_;
  vornic::core::HttpClient launcher_update_;
  vornic::core::HttpClient remote_json_;
  ConfigStore config_;
  Services services_;
};

// The switches of the process's environment (the only place the launcher reads them).
EnvironmentSwitches read_environment_switches();

// A table with the rows of `registrars`; the first failed registration is the error
// ("command {name} is not in the command table").
tl::expected<CommandTable, std::string> build_command_table(const Services& services,
                                                            std::span<const CommandRegistrar> registrars);

// build_command_table with every subsystem of this build.
tl::expected<CommandTable, std::string> launcher_command_table(const Services& services);

}  // namespace quenvar
