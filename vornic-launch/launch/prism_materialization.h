#pragma once
// Launching a Prism Launcher instance: its component list ("mmc-pack.json") becomes a version
// document of the launcher's generated kind in the instance's "minecraft" folder, a vanilla
// instance gets its client JAR from Prism's libraries, and Prism's assets are linked in.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/log_sink.h"
#include "vornic-launch/launch/json_documents.h"
#include "vornic-launch/launch/launch_error.h"
#include "vornic-loaders/local_launch_config.h"

namespace vornic::launch {

using loaders::LocalLaunchConfig;

struct PrismInstanceFolders {
  std::filesystem::path root;             // the Prism data folder
  std::filesystem::path instance_folder;  // <root>/instances/<folder name>
};

// What the component list says: game version, loader and the version id built from them.
struct PrismComponents {
  std::string minecraft_version;
  std::string loader_text = "vanilla";  // "vanilla", "forge", "neoforge", "fabric", "quilt"
  std::string loader_version;
  loaders::Loader loader = loaders::Loader::Vanilla;
  std::string version_id;
};

// What a parsed "mmc-pack.json" names. Failures: PrismNoComponentList, PrismNoComponents,
// PrismNoMinecraft, PrismComponentVersionInvalid (a version that could not be used as part of a
// file name).
LaunchResult<PrismComponents> parse_prism_components(const nlohmann::ordered_json& mmc_pack);

// The whole materialisation; the result launches from `game_folder`. The component list and the
// version document are read through `documents`, which keeps a generated document as written.
// An unreadable component list fails with PrismPackUnreadable, one that is not JSON with
// PrismPackInvalid.
LaunchResult<LocalLaunchConfig> materialize_prism_instance(const std::filesystem::path& prism_root,
                                                           const std::filesystem::path& instance_folder,
                                                           const std::filesystem::path& game_folder,
                                                           const platform::LogSink& log, JsonDocuments& documents);

}  // namespace vornic::launch
