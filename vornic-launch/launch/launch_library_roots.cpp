#include "vornic-launch/launch/launch_library_roots.h"

#include <system_error>

#include "vornic-loaders/launch_files.h"

namespace vornic::launch {
namespace fs = std::filesystem;

std::vector<fs::path> launch_library_roots(const std::optional<fs::path>& pcl2_root,
                                           const std::optional<fs::path>& prism_root,
                                           const std::optional<fs::path>& data_home,
                                           const std::optional<fs::path>& home) {
  std::vector<fs::path> roots;
  std::error_code ec;
  if (pcl2_root && fs::is_directory(*pcl2_root / ".minecraft" / "libraries", ec)) {
    roots.push_back(*pcl2_root / ".minecraft" / "libraries");
  }
  if (prism_root) {
    if (fs::is_directory(*prism_root / "libraries", ec)) roots.push_back(*prism_root / "libraries");
  } else {
    for (fs::path& p : loaders::external_library_roots(data_home, home)) roots.push_back(std::move(p));
  }
  return roots;
}

}  // namespace vornic::launch
