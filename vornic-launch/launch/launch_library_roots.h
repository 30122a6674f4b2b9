#pragma once
// The other launchers' library folders a launch may take files from: PCL2's first, then Prism
// Launcher's. The application computes the list once and hands it to every launch step.

#include <filesystem>
#include <optional>
#include <vector>

namespace vornic::launch {

// Existing folders only, in this order: <pcl2_root>/.minecraft/libraries; then
// <prism_root>/libraries when the Prism root is set, else Prism's usual and Flatpak library
// folders below `data_home` and `home`.
std::vector<std::filesystem::path> launch_library_roots(const std::optional<std::filesystem::path>& pcl2_root,
                                                        const std::optional<std::filesystem::path>& prism_root,
                                                        const std::optional<std::filesystem::path>& data_home,
                                                        const std::optional<std::filesystem::path>& home);

}  // namespace vornic::launch
