#pragma once
// What killed processes left half written in an instance, taken before an install, update or
// repair judges the folder or places a file in it.

#include <filesystem>

namespace quenvar::modpacks {

// Removes the dead processes' temporary files in `dir` and below it, except the paths the pack
// owns by record (the manifest's list and the update journal's paths): a pack may ship a file
// named like a temporary one, and it is the pack's file, never a leftover.
void remove_dead_temp_files_in_instance(const std::filesystem::path& dir);

}  // namespace quenvar::modpacks
