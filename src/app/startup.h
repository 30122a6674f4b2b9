#pragma once
// The pieces of process start-up that need no window: the start-up lines, the context thread and
// the apply-update mode.

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "src/shell/app_context.h"
#include "src/shell/console_lines.h"

namespace quenvar {

// Exit codes of start-up.
inline constexpr int kExitContextFailed = 101;
inline constexpr int kExitCommandsFailed = 102;  // a subsystem's commands could not be registered
inline constexpr int kExitShellFailed = 1;

// Builds the application context on a thread of its own with an 8 MiB stack and waits for it.
// Fails with the text for standard error: the thread could not be started ("unable to create
// thread with 8MiB stack: ..."), or building the context failed on it.
tl::expected<ShellContext, std::string> build_context_on_thread(const EmbeddedAssetTable& assets);

}  // namespace quenvar
