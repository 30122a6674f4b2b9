#pragma once
// The argument list of the game's Java process: JVM arguments, main class, game arguments, with
// every ${name} placeholder filled from the launch's values. Also the Forge overlay (the Forge
// installer's document folded into the version model), the removal of ASM libraries that clash
// with NeoForge, and the optional launch preview file.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "platform/log_sink.h"
#include "vornic-launch/launch/json_documents.h"
#include "vornic-launch/launch/launch_error.h"
#include "vornic-loaders/local_launch_config.h"
#include "vornic-loaders/version.h"

namespace vornic::launch {

using loaders::LocalLaunchConfig;

using PlaceholderValues = std::map<std::string, std::string, std::less<>>;

// Replaces each ${name} found in the map; unknown names stay as written, a "${" without a later
// "}" ends the scan, placeholders do not nest.
std::vector<std::string> substitute_placeholders(const std::vector<std::string>& args,
                                                 const PlaceholderValues& values);

// The player the game is started for. The access token is a secret: it reaches only the
// argument list, never a log line or the preview.
struct LaunchProfile {
  std::string player_name;
  std::string uuid;
  std::optional<std::string> access_token;
};

struct LaunchArgumentInputs {
  const loaders::Version& version;  // complete, after the Forge overlay
  const LocalLaunchConfig& config;
  const LaunchProfile& profile;
  std::string account_type;                            // "official" launches with its token
  std::filesystem::path launch_roots;                  // to recognise alias roots
  std::span<const std::filesystem::path> external_roots;  // other launchers' library folders
  const platform::HostPlatform& host;
  // Libraries the version's documents refuse on this host (libraries_not_for_host); left off
  // the class path.
  std::set<std::string> excluded_libraries = {};
};

// game_dir/"runtime" when game_dir is an alias root with that link, else game_dir.
std::filesystem::path launch_run_directory(const LocalLaunchConfig& config, const std::filesystem::path& launch_roots);

// Every library with a path, found here or in another launcher's folder, then (not for
// NeoForge) "<version_name>.jar" when it exists; joined with the host's separator.
std::string launch_classpath(const LaunchArgumentInputs& in);

// The ordered argument list.
std::vector<std::string> build_launch_arguments(const LaunchArgumentInputs& in);

// Folds the Forge installer's document at config.version_json_path into `version`: its new
// libraries (by name), game arguments (or "minecraftArguments" words), JVM arguments, main
// class and Java major version. Failures: ForgeDocumentUnreadable, ForgeDocumentInvalid. The
// document is read through `documents`: the launch's parse of it is reused.
LaunchResult<void> apply_forge_overlay(loaders::Version& version, const LocalLaunchConfig& config,
                                       const platform::HostPlatform& host, std::string_view libraries_base,
                                       JsonDocuments& documents);
LaunchResult<void> apply_forge_overlay(loaders::Version& version, const LocalLaunchConfig& config,
                                       const platform::HostPlatform& host, std::string_view libraries_base);

// Removes the ASM 9.3 library folders that clash with NeoForge's own. Failure: AsmCleanup.
LaunchResult<void> remove_conflicting_asm_libraries(const std::filesystem::path& game_dir,
                                                    const platform::LogSink& log);

// The preview of the module, client-JAR and classpath arguments, for debugging loader launches.
std::string launch_preview_text(const std::vector<std::string>& args, const loaders::Version& version,
                                 const platform::HostPlatform& host);

// Writes the preview beside the version document ("<name>.launch-preview.txt") and logs its
// "[LAUNCH DEBUG]" lines; a write failure is logged and otherwise ignored.
void write_launch_preview(const LocalLaunchConfig& config, const std::vector<std::string>& args,
                          const loaders::Version& version, const platform::HostPlatform& host,
                          const platform::LogSink& log);

}  // namespace vornic::launch
