#pragma once
// The resolved instance of one launch. The loader installer step, the loader version sync and the
// launch steps share this one record.

#include <filesystem>
#include <string>

#include "vornic-loaders/loader.h"

namespace vornic::loaders {

struct LocalLaunchConfig {
  // The instance's version files are "{name}.json" and "{name}.jar"; the alias name when an alias
  // root is used.
  std::string version_name;
  std::filesystem::path version_json_path;  // the version document: always game_root / "{version_name}.json"
  // Holds "libraries", "versions" and the version files; the alias root when one is used.
  std::filesystem::path game_root;
  std::string loader_version;  // empty for vanilla
  std::string game_version;
  vornic::loaders::Loader loader = vornic::loaders::Loader::Vanilla;
};

}  // namespace vornic::loaders
