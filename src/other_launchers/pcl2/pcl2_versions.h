#pragma once
// PCL2's version folders: which ones are game versions and the version texts shown for them.

#include <filesystem>
#include <string>
#include <string_view>

namespace quenvar {

// `name` is the folder's name as text (empty when it is not valid UTF-8). A version folder holds
// "{name}.json" (with a string "mainClass") and "{name}.jar", or a "PCL" sub-folder.
bool is_pcl2_version(const std::filesystem::path& folder, std::string_view name);

struct Pcl2VersionTexts {
  std::string version;
  std::string game_version;
};

// From the document's "id" when it has one, else from the folder name `name` ("unknown" when
// the name is not valid UTF-8); "未知" when no game version can be told.
Pcl2VersionTexts pcl2_version_texts(const std::filesystem::path& folder, std::string_view name);

}  // namespace quenvar
