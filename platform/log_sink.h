#pragma once
// Where log lines go. Libraries never write to standard error themselves: they are handed a sink,
// so the application decides the destination and tests can read what was logged.

#include <functional>
#include <string>
#include <string_view>

namespace vornic::platform {

// Receives one complete line, without its line break.
using LogSink = std::function<void(std::string_view line)>;

// Writes each line (a line break added) to standard error in a single write, so lines of
// concurrent threads never interleave.
LogSink stderr_log_sink();

// `text` in double quotes with quotes, backslashes and control characters escaped ("\n", "\u{1b}"),
// as paths and names are shown in log lines: a name cannot end a line or fake a quote.
std::string log_quoted(std::string_view text);

}  // namespace vornic::platform
