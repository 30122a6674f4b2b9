#pragma once
// The front end embedded into the launcher at build time (generated from the web build output).

#include "src/shell/embedded_assets.h"

namespace quenvar {

const EmbeddedAssetTable& launcher_assets();

}  // namespace quenvar
