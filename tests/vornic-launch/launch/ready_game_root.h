#pragma once
// A game root of version "1.20.1" whose launch outputs are in place, for the tests of the install
// marker and of the warm start.

#include <filesystem>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-loaders/local_launch_config.h"

namespace vornic::fakes {

// The version document, the version JAR, the "libraries" folder and one asset object under
// `root`; a plain game version.
inline loaders::LocalLaunchConfig ready_game_root(const std::filesystem::path& root) {
  loaders::LocalLaunchConfig config;
  config.version_name = "1.20.1";
  config.game_root = root;
  config.version_json_path = root / "1.20.1.json";
  config.game_version = "1.20.1";
  config.loader = loaders::Loader::Vanilla;
  write_file(config.version_json_path, R"({"id":"1.20.1"})");
  write_file(root / "1.20.1.jar", "jar");
  std::filesystem::create_directories(root / "libraries");
  write_file(root / "assets" / "objects" / "ab" / "abcd", "o");
  return config;
}

}  // namespace vornic::fakes
