#pragma once
// The configuration layer's log lines: plain lines on standard error.

#include <string>
#include <string_view>

#include "platform/log_sink.h"

namespace quenvar::config_internal {

// Writes one line through the platform's standard-error sink (a line break added, one write).
void log_line(std::string_view line);

// Paths and names in log lines are quoted the one way the platform layer does.
using vornic::platform::log_quoted;

}  // namespace quenvar::config_internal
