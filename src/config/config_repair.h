#pragma once
// The repairs every load makes after the disk scan: a group for every instance whose group is
// missing, PCL2 favourites first, and valid selections.

#include <set>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "src/config/app_config.h"

namespace quenvar {

// Appends a group (id = the instance's `modpack_id`, its name, empty icon) for each non-blank
// `modpack_id` that names no group.
void complete_groups(AppConfig& config);

// Stable: favourites (by `instance_name`) first, each class in its previous order.
void sort_instances_favorites_first(std::vector<Instance>& instances, const std::set<std::string>& favourites);

// Reads the favourites, logs on `log` and sorts.
void order_favourites_first(AppConfig& config, const vornic::platform::LogSink& log);

// True when the instance's located folder, or its flat location, holds game content.
bool instance_has_game_files(const AppConfig& config, const Instance& instance);

// Keeps a selected group that exists (else the first group) and a selected instance that has
// game files (else the first favourite with game files, the first with game files, the first).
// The favourites read for it log on `log`.
void repair_selections(AppConfig& config, const vornic::platform::LogSink& log);

}  // namespace quenvar
