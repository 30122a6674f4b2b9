#pragma once
// Loader kinds and the version descriptor every game-version and loader operation is handed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vornic::loaders {

// The loader kind of a launch; the numeric values are stable (they key caches and logs).
enum class Loader : std::uint8_t {
  Fabric = 0,
  NeoForge = 1,
  Optifine = 2,
  Quilt = 3,
  Vanilla = 4,
  Forge = 5,
  VornicUpdater = 6,
};

// "Fabric", "NeoForge", "Optifine", "Quilt", "Vanilla", "Forge", "VornicUpdater".
std::string_view loader_name(Loader loader);

// What an operation is told about the version it works on. Operations take it by const
// reference and never change it.
struct VersionDescriptor {
  std::string name;            // version name of the launch; the client JAR is named after it
  std::string loader_version;  // not read for vanilla
  std::string game_version;    // looked up in the version manifest
  std::filesystem::path game_root;
  std::filesystem::path java_dir;  // per-user configuration folder joined with "jre"
  Loader loader = Loader::Vanilla;
};

}  // namespace vornic::loaders
