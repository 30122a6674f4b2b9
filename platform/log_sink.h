#pragma once
// Where log lines go. Libraries never write to standard output or standard error themselves: they
// are handed a sink, so the application decides the destination and tests can read what was
// logged.

#include <functional>
#include <string>
#include <string_view>

namespace vornic::platform {

// Receives one complete line, without its line break.
using LogSink = std::function<void(std::string_view line)>;

// Writes each line (control characters escaped, a line break added) to standard output in a
// single write, so lines of concurrent threads never interleave.
LogSink stdout_log_sink();
// The same on standard error.
LogSink stderr_log_sink();

// The line as it is written: every control character (C0, DEL and the C1 range written as
// UTF-8) becomes a visible escape ("\n", "\r", "\t", else "\x1b" or "\u009b"), so outside text
// such as a player name can neither start a line of its own nor send a terminal sequence. Other
// bytes, Chinese text included, pass unchanged.
std::string escape_log_line(std::string_view line);

// `text` in double quotes with quotes, backslashes and control characters escaped ("\n", "\u{1b}"),
// as paths and names are shown in log lines: a name cannot end a line or fake a quote.
std::string log_quoted(std::string_view text);

}  // namespace vornic::platform
