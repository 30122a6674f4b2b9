#pragma once
// A group's latest version and game version from the launcher's local versions document
// ("data/versions.json"), for instances the folder scan adds.

#include <string>
#include <string_view>

namespace quenvar {

struct ModpackVersionInfo {
  std::string version = "v0.0.1";
  std::string game_version = "未提供";
};

// Never fails: anything missing or unreadable gives the defaults "v0.0.1" and "未提供".
ModpackVersionInfo read_modpack_version_info(std::string_view group_id);

}  // namespace quenvar
