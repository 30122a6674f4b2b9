#pragma once
// The configuration layer's log lines: plain lines on standard error.

#include <string>
#include <string_view>

namespace quenvar::config_internal {

// Writes one line through the platform's standard-error sink (a line break added, one write).
void log_line(std::string_view line);

// A text in double quotes with quotes, backslashes and control characters escaped, as paths and
// names are shown in log lines.
std::string log_quoted(std::string_view text);

}  // namespace quenvar::config_internal
