#pragma once
// Where the running executable lies and the user's XDG base folders, with a seam for tests.

#include <filesystem>
#include <optional>

namespace quenvar::config_internal {

// Full path of the running executable (/proc/self/exe), or the path a test has set.
std::optional<std::filesystem::path> executable_path();
// Tests point the launcher at a temporary root; nullopt restores the real executable.
void set_executable_path_for_testing(std::optional<std::filesystem::path> path);

// $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME when set to an absolute path, else the usual
// folders under $HOME; nullopt when neither is known.
std::optional<std::filesystem::path> data_home();
std::optional<std::filesystem::path> config_home();
std::optional<std::filesystem::path> cache_home();

}  // namespace quenvar::config_internal
