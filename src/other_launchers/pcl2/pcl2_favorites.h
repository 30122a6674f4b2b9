#pragma once
// The instance folder names PCL2 marks as favourites in its "PCL.ini"; the load lists them first
// and prefers them when it picks a selected instance.

#include <filesystem>
#include <set>
#include <string>

#include "platform/log_sink.h"

namespace quenvar {

// Names on the "CardValue{n}" lines of every card whose "CardKey{n}" is -1 in `file` (PCL2's
// "PCL.ini"). Empty when the file is missing, unreadable or not UTF-8. Logs the names it found
// on `log` (an empty sink logs nothing).
std::set<std::string> read_pcl_favorites(const std::filesystem::path& file, const vornic::platform::LogSink& log);

}  // namespace quenvar
