#pragma once
// The launch context of one launch, as far as the loader installer step and the loader version
// sync read it.

#include <filesystem>
#include <string>

#include "vornic-loaders/loader.h"

namespace vornic::loaders {

struct LocalLaunchConfig {
  std::string version_name;                // the instance's version files are "{name}.json" and "{name}.jar"
  std::filesystem::path version_json_path;  // the instance's version document
  std::filesystem::path game_root;          // holds "libraries", "versions" and the version files
  std::string loader_version;
  std::string game_version;
  vornic::loaders::Loader loader = vornic::loaders::Loader::Vanilla;
};

}  // namespace vornic::loaders
