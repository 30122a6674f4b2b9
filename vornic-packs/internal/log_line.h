#pragma once
// Writing one line to an optional log sink, as the pack installers do. Only this library includes it.

#include <string>

#include "platform/log_sink.h"

namespace vornic::packs::internal {

// Does nothing when no sink was given.
inline void log_line(const platform::LogSink& log, const std::string& line) {
  if (log) log(line);
}

}  // namespace vornic::packs::internal
