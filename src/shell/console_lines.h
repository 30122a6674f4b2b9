#pragma once
// The start-up and window lines the launcher writes on its standard streams. They are the
// window's own console output, written before and beside any command, so they make no log sink:
// where a command's lines go stays the composition root's choice.

#include <string_view>

namespace quenvar {

// Writes one line to standard output and flushes it; a closed or missing stream is ignored.
void debug_line(std::string_view text);
// Writes one line to standard error; failures are ignored.
void error_line(std::string_view text);

}  // namespace quenvar
