#include "src/config/internal/log.h"

namespace quenvar::config_internal {

void log_line(std::string_view line) { vornic::platform::stderr_log_sink()(line); }

}  // namespace quenvar::config_internal
