#pragma once
// The two Java commands of the settings page: list the runtimes on the machine, and test one.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/process_launcher.h"
#include "src/bridge/command_result.h"
#include "src/bridge/environment_switches.h"
#include "src/config/config_store.h"
#include "vornic-java/runtime_discovery.h"

namespace quenvar {

struct JavaCommandContext {
  vornic::platform::ProcessLauncher& launcher;
  // The configured Java (`jvm_path`, as stored); nullopt when the configuration cannot be loaded.
  std::optional<std::string> configured_java;
  vornic::java::JavaSearchPlaces places;  // the machine's places and the launcher's runtimes
};

// The context of a call from the page: `jvm_path` as `config` loads it (nullopt when that fails),
// this machine's places with $JAVA_HOME and $PATH from `environment` and the Java homes under
// `install_roots`, and the launcher's runtimes folder in the per-user data folder.
JavaCommandContext java_command_context(vornic::platform::ProcessLauncher& launcher, ConfigStore& config,
                                        const EnvironmentSwitches& environment,
                                        std::vector<std::filesystem::path> install_roots);

// {"versions": [{"major", "name", "path", "valid", "version"}, ...]}: the configured Java, then
// every runtime discovery finds, each probed once. Never fails; a runtime that cannot be started
// is listed with "未知版本" and valid false.
CommandResult get_java_versions(const JavaCommandContext& context, std::stop_token stop = {});

// {"major", "path", "valid", "version"} for `java_path` ("path" is the text as received).
// Fails with "Java 路径不存在: {javaPath}" when nothing exists there.
CommandResult validate_java(const JavaCommandContext& context, const std::string& java_path,
                            std::stop_token stop = {});

}  // namespace quenvar
