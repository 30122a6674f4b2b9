#pragma once
// The launch subsystem's rows of the command table: launch_game and cancel_launch_command.

#include <memory>

#include "src/bridge/command_rows.h"
#include "src/launch/launch_request.h"

namespace quenvar::launch {

// The shared state of every launch: the slot, the loader caches, the output lines, and the
// echo of the game's output when LAUNCHER_STREAM_GAME_LOGS is defined.
std::shared_ptr<LaunchEnvironment> make_launch_environment(const Services& services);

Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::launch
