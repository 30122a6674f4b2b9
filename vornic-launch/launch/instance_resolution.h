#pragma once
// Turning an instance folder into the LocalLaunchConfig of a launch: the game root, the version
// document, the ASCII alias when one is needed, and the loader read from the document. Prism
// instances are turned into a version document first (prism_materialization.h).

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/log_sink.h"
#include "vornic-launch/launch/json_documents.h"
#include "vornic-launch/launch/launch_error.h"
#include "vornic-launch/launch/prism_materialization.h"
#include "vornic-loaders/local_launch_config.h"

namespace vornic::launch {

using loaders::LocalLaunchConfig;

// What the application knows of the instance to launch.
struct InstanceToResolve {
  std::filesystem::path instance_dir;  // as the instance records give it
  std::string instance_name;           // the record's folder name; also names the alias
  // Set for a record of the "prism" group when the Prism root is known: the root and
  // <root>/instances/<sanitized folder name>. The rest of the resolution is then skipped.
  std::optional<PrismInstanceFolders> prism;
  std::filesystem::path launch_roots;  // where alias roots live (launch_roots_dir())
};

// The instance folder itself when it has a version document, else the first sub-folder (by
// name, ".launch-root" excepted) that has one. Failures: InstanceDirUnlistable, NoGameRoot.
LaunchResult<std::filesystem::path> find_game_root(const std::filesystem::path& instance_dir, JsonDocuments& documents);
LaunchResult<std::filesystem::path> find_game_root(const std::filesystem::path& instance_dir);

// The document to launch in `game_root`: the "versions" search, then the root, then (when
// `is_instance_dir`) the same two in its "runtime" folder. A NeoForge or Forge document in the
// root whose loader's installer has left its own document under "versions" comes first: it stays
// the instance's document after the installer ran. Failure: NoVersionDocument.
LaunchResult<std::filesystem::path> choose_version_document(const std::filesystem::path& game_root,
                                                            bool is_instance_dir, JsonDocuments& documents);
LaunchResult<std::filesystem::path> choose_version_document(const std::filesystem::path& game_root,
                                                            bool is_instance_dir);

struct DetectedLoader {
  loaders::Loader loader = loaders::Loader::Vanilla;
  std::string loader_version;
  std::string minecraft_version;
};

// The loader of a parsed version document: the launcher's own "launcherLoader" keys, then the
// NeoForge and Forge game arguments, then an "id" beginning with a digit (vanilla). Failures:
// MissingMcVersion, UnrecognisedVersion.
LaunchResult<DetectedLoader> detect_loader(const nlohmann::ordered_json& doc);

// The whole resolution. Lines go to `log`. Every document is read through `documents`, once: the
// version document the launch starts from stays in it, parsed, under `version_json_path`.
LaunchResult<LocalLaunchConfig> resolve_local_launch_config(const InstanceToResolve& instance,
                                                            const platform::LogSink& log, JsonDocuments& documents);
LaunchResult<LocalLaunchConfig> resolve_local_launch_config(const InstanceToResolve& instance,
                                                            const platform::LogSink& log);

}  // namespace vornic::launch
