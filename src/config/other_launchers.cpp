#include "src/config/other_launchers.h"

namespace quenvar {

OtherLauncherPlaces other_launcher_places(const AppConfig& config) {
  return other_launcher_places(config.launcher.pcl2_root_dir, config.launcher.prism_root_dir,
                               std::filesystem::path(config.paths.root_dir));
}

}  // namespace quenvar
