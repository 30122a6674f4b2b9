#pragma once
// The two Java commands of the settings page: list the runtimes on the machine, and test one.

#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <tl/expected.hpp>

#include "platform/process_launcher.h"
#include "vornic-java/runtime_discovery.h"

namespace quenvar {

struct JavaCommandContext {
  vornic::platform::ProcessLauncher& launcher;
  // The configured Java (`jvm_path`, as stored); nullopt when the configuration cannot be loaded.
  std::optional<std::string> configured_java;
  vornic::java::JavaSearchPlaces places;  // the machine's places and the launcher's runtimes
};

// {"versions": [{"major", "name", "path", "valid", "version"}, ...]}: the configured Java, then
// every runtime discovery finds, each probed once. Never fails; a runtime that cannot be started
// is listed with "未知版本" and valid false.
tl::expected<nlohmann::ordered_json, std::string> get_java_versions(
    const JavaCommandContext& context, std::stop_token stop = {});

// {"major", "path", "valid", "version"} for `java_path` ("path" is the text as received).
// Fails with "Java 路径不存在: {javaPath}" when nothing exists there.
tl::expected<nlohmann::ordered_json, std::string> validate_java(const JavaCommandContext& context,
                                                                const std::string& java_path,
                                                                std::stop_token stop = {});

}  // namespace quenvar
