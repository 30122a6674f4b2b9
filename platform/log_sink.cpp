#include "platform/log_sink.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vornic::platform {

LogSink stderr_log_sink() {
  return [](std::string_view line) {
    std::string out(line);
    out.push_back('\n');
    std::string_view rest(out);
    while (!rest.empty()) {
      ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  };
}

}  // namespace vornic::platform
