#pragma once
// The launch driver: from the instance record to a started game handed to its watchers. It
// reads as the list of its steps (run_launch); each step is a function of the game-launching
// library or of the subsystem that owns it. Every blocking step observes the launch's stop
// token, and a stop ends the launch with "启动已取消".

#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "src/launch/launch_context.h"

namespace quenvar::launch {

inline constexpr std::string_view kLaunchCancelled = "启动已取消";

// Success once the game was started and handed to its watchers (the slot is then free), or the
// launch's one error text.
tl::expected<void, std::string> run_launch(const LaunchEnvironment& env, LaunchRequest& request);

// The Java major a launch needs: the version document's javaVersion.majorVersion when it has a
// usable one, else the rule by game version.
std::uint8_t launch_java_major(const std::filesystem::path& version_json_path, std::string_view minecraft_version);

}  // namespace quenvar::launch
