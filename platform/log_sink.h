#pragma once
// Where log lines go. Libraries never write to standard error themselves: they are handed a sink,
// so the application decides the destination and tests can read what was logged.

#include <functional>
#include <string_view>

namespace vornic::platform {

// Receives one complete line, without its line break.
using LogSink = std::function<void(std::string_view line)>;

// Writes each line (a line break added) to standard error in a single write, so lines of
// concurrent threads never interleave.
LogSink stderr_log_sink();

}  // namespace vornic::platform
