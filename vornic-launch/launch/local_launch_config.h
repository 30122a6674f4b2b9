#pragma once
// The resolved instance of one launch: where the game runs and which version document it starts.

#include <filesystem>
#include <string>

#include "vornic-loaders/loader.h"

namespace vornic::launch {

struct LocalLaunchConfig {
  // The name the version is launched under: fills ${version_name} and, with ".json"/".jar",
  // names the version files in game_dir. The alias name when an alias root is used.
  std::string version_name;
  std::filesystem::path version_json_path;  // always game_dir / (version_name + ".json")
  std::filesystem::path game_dir;           // the alias root when one is used
  std::string loader_version;               // empty for vanilla
  std::string minecraft_version;
  loaders::Loader loader = loaders::Loader::Vanilla;
};

}  // namespace vornic::launch
