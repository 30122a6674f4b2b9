#pragma once
// The instance folder names PCL2 marks as favourites in its "PCL.ini"; the load lists them first
// and prefers them when it picks a selected instance.

#include <set>
#include <string>

#include "src/config/app_config.h"

namespace quenvar {

// Names on the "CardValue{n}" lines of every card whose "CardKey{n}" is -1. Empty when the file
// is missing, unreadable or not UTF-8. Logs the names it found.
std::set<std::string> read_pcl_favorites(const AppConfig& config);

}  // namespace quenvar
