#pragma once
// Process-wide signal settings made once at start.

namespace vornic::platform {

// A write to a closed pipe or socket then fails with EPIPE instead of ending the launcher.
// Children get the default SIGPIPE back (the process launcher resets it).
void ignore_sigpipe();

}  // namespace vornic::platform
