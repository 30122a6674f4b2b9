#pragma once
// The last corrections of a launch's argument list before Java starts: the game, asset and
// natives folders forced to the launcher's own, duplicated game flags collapsed, and the memory
// settings and the user's JVM arguments put in front.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log_sink.h"

namespace vornic::launch {

// Makes `flag` appear once, followed by `value`: the first occurrence gets the value (inserted
// when it is last or followed by another "-" argument, else its old value is replaced); later
// occurrences are removed with their value; a missing flag is appended with the value.
void set_launch_arg_value(std::vector<std::string>& args, std::string_view flag, std::string_view value);

// False for "-Xmx...", "-XX:MaxRAMPercentage=..." and "-XX:InitialRAMPercentage=...".
bool is_not_memory_jvm_arg(std::string_view arg);

// The user's JVM argument text split like a shell would, without expansions: white space
// separates, '...' and "..." group (a backslash inside quotes takes the next character), quotes
// never reach a token, a quoted empty text adds nothing, an open quote runs to the end.
std::vector<std::string> split_java_args(std::string_view text);

// The memory settings that apply to a launch.
struct JvmMemorySettings {
  std::uint32_t max_memory_mb = 4096;
  bool auto_memory = false;
  std::string java_args;
};

inline constexpr std::uint32_t kMinHeapMb = 512;

// Sets --gameDir, --assetsDir and -Djava.library.path, warns about arguments still naming an
// old ".launch-root" and logs the final folders.
void apply_launch_dirs(std::vector<std::string>& args, const std::filesystem::path& run_dir,
                       const std::filesystem::path& assets_dir, const std::filesystem::path& natives_dir,
                       const platform::LogSink& log);

// Collapses repeated --username, --version, --assetIndex, --uuid, --accessToken, --clientId,
// --xuid, --userType and --versionType to their first occurrence and value.
void remove_duplicate_game_flags(std::vector<std::string>& args, const platform::LogSink& log);

// Replaces the memory arguments of the list by those of `settings` and puts the user's own JVM
// arguments in front. An -Xms above the maximum heap (it stops the JVM from starting) is lowered
// to it, whether it came from the default list or the user. Logs the applied settings.
void apply_jvm_memory(std::vector<std::string>& args, const JvmMemorySettings& settings,
                      std::optional<std::uint64_t> machine_memory_bytes, const platform::LogSink& log);

// The machine's physical memory in bytes; nullopt when the system does not tell.
std::optional<std::uint64_t> machine_memory_bytes();

}  // namespace vornic::launch
