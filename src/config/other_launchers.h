#pragma once
// Where the other launchers the launcher lists lie, by the configuration's settings: the rule is
// `src/other_launchers/other_launcher_places.h`.

#include "src/config/app_config.h"
#include "src/other_launchers/other_launcher_places.h"

namespace quenvar {

// other_launcher_places with `pcl2_root_dir`, `prism_root_dir` and the launcher's root of `config`.
OtherLauncherPlaces other_launcher_places(const AppConfig& config);

}  // namespace quenvar
