#pragma once
// The configuration layer's log lines go to the sink its store was made with.

#include <string_view>

#include "platform/log_sink.h"

namespace quenvar::config_internal {

using vornic::platform::LogSink;

// Writes one line to `log`; a store made without a sink drops it.
inline void log_line(const LogSink& log, std::string_view line) {
  if (log) log(line);
}

// Paths and names in log lines are quoted the one way the platform layer does.
using vornic::platform::log_quoted;

}  // namespace quenvar::config_internal
