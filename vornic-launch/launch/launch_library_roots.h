#pragma once
// The other launchers' library folders a launch may take files from: PCL2's first, then Prism
// Launcher's. The application says where the launchers lie, computes the list once and hands it
// to every launch step.

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace vornic::launch {

// Existing folders only, in this order: <pcl2_root>/.minecraft/libraries, then
// <prism_root>/libraries of each Prism root.
std::vector<std::filesystem::path> launch_library_roots(const std::optional<std::filesystem::path>& pcl2_root,
                                                        std::span<const std::filesystem::path> prism_roots);

}  // namespace vornic::launch
