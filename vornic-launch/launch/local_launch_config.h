#pragma once
// The resolved instance of one launch. It is the loader layer's launch context, so the loader
// installer step and the launch steps share one record: version_name (the alias name when an
// alias root is used), version_json_path (always game_root / "<version_name>.json"), game_root
// (the alias root when one is used), loader_version (empty for vanilla), game_version, loader.

#include "vornic-loaders/local_launch_config.h"

namespace vornic::launch {

using LocalLaunchConfig = loaders::LocalLaunchConfig;

}  // namespace vornic::launch
