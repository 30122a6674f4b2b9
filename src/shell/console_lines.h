#pragma once
// The start-up and window lines the launcher writes on its standard streams.

#include <string_view>

namespace quenvar {

// Writes one line to standard output and flushes it; a closed or missing stream is ignored.
void debug_line(std::string_view text);
// Writes one line to standard error; failures are ignored.
void error_line(std::string_view text);

}  // namespace quenvar
