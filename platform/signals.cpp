#include "platform/signals.h"

#include <csignal>

namespace vornic::platform {

void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace vornic::platform
