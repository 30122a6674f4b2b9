#pragma once
// Whether an instance's own folder under the store looks incompletely downloaded, and the
// load's repair of an "error" state that the check no longer finds.

#include <filesystem>
#include <optional>

#include "src/config/app_config.h"

namespace quenvar {

// The instance's own folder when it looks incomplete. The first existing candidate (located,
// then flat) that is the instance's own decides; a group folder is never a candidate, and a
// complete folder makes the instance complete.
std::optional<std::filesystem::path> incomplete_instance_folder(const std::filesystem::path& store,
                                                                const AppConfig& config, const Instance& inst);

// Instances in the "error" state whose error came from the completeness check and whose own
// folder now passes it become "installed" without an error: a folder found incomplete once (an
// install still running when it was first seen) is not flagged for ever. `config.paths` must be
// recomputed. Other errors (a failed install) stay.
void clear_resolved_instance_errors(AppConfig& config);

}  // namespace quenvar
