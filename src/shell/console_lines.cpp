/*
 * Writes single lines to stdout or stderr, flushing each one at once.
 */
#include "src/shell/console_lines.h"

#include <cstdio>

namespace quenvar {

void debug_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void error_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace quenvar
