#pragma once
// Adds to the configuration the instances found on disk: the launcher's group folders, PCL2's
// version folders, Prism's instance folders and the other folders of ".modpacks". It only adds:
// no instance or group is ever removed or rewritten.

#include <cstdint>
#include <vector>

#include "platform/log_sink.h"
#include "src/config/app_config.h"
#include "src/bridge/text_result.h"

namespace quenvar {

// `config.paths` must already be recomputed. Never fails: unreadable folders add nothing, and
// a folder that cannot get an id is skipped with a line on `log`.
void sync_instances_from_disk(AppConfig& config, const vornic::platform::LogSink& log);

}  // namespace quenvar
