#pragma once
// The Java runtime of the launch's major, found or fetched; shared by the warm Java step and
// the cold preflight.

#include <filesystem>
#include <stop_token>
#include <string>

#include <tl/expected.hpp>

#include "src/launch/launch_state.h"

namespace quenvar::launch::steps {

// The runtime's path, or the Java selection's error text.
tl::expected<std::filesystem::path, std::string> ensure_launch_java(const LaunchState& run, std::stop_token stop);

}  // namespace quenvar::launch::steps
