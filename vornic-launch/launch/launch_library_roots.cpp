/*
 * Collects the other launchers' library folders that exist on disk, PCL2's first and then each
 * Prism root's in the given order.
 */
#include "vornic-launch/launch/launch_library_roots.h"

#include <system_error>

namespace vornic::launch {
namespace fs = std::filesystem;

std::vector<fs::path> launch_library_roots(const std::optional<fs::path>& pcl2_root,
                                           std::span<const fs::path> prism_roots) {
  std::vector<fs::path> roots;
  std::error_code ec;
  // With ec, is_directory returns false on error, so an unreadable folder is skipped instead of
  // failing; ec is reused and never inspected.
  if (pcl2_root && fs::is_directory(*pcl2_root / ".minecraft" / "libraries", ec)) {
    roots.push_back(*pcl2_root / ".minecraft" / "libraries");
  }
  for (const fs::path& prism : prism_roots) {
    if (fs::is_directory(prism / "libraries", ec)) roots.push_back(prism / "libraries");
  }
  return roots;
}

}  // namespace vornic::launch
