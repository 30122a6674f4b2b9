#pragma once
// After "launching": the started notice, which tells the page the game runs once the started
// delay has passed, and the exit watcher, which owns the game, keeps its recent output, kills it
// on cancel and reports an end that comes before the notice.

#include <memory>

#include "platform/game_process.h"
#include "src/launch/launch_request.h"

namespace quenvar::launch {

struct GameHandOver {
  LaunchEvents events;
  std::shared_ptr<LaunchCancel> cancel;
  std::shared_ptr<LaunchSlot> slot;
  vornic::platform::LogSink out;
  std::chrono::milliseconds started_delay = kStartedDelay;
  GameEcho echo;
};

// The failure text of a watch's end, or nothing for a success (exit status 0 or 0xC0000409, or
// killed on request).
std::optional<std::string> game_end_failure(const vornic::platform::Result<vornic::platform::GameEnd>& end);

// Starts both tasks; they own what they are given and end on their own.
void hand_over_game(vornic::platform::GameProcess game, std::shared_ptr<vornic::platform::KillSwitch> kill,
                    GameHandOver hand_over);

}  // namespace quenvar::launch
