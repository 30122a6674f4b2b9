#pragma once
// What one launch is given: the request made by launch_game, and the launcher's services that
// every launch shares (made once, when the commands are registered).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_platform.h"
#include "platform/log_sink.h"
#include "src/bridge/services.h"
#include "src/config/app_config.h"
#include "src/launch/launch_progress.h"
#include "src/launch/launch_slot.h"
#include "src/launch/launch_timer.h"
#include "vornic-loaders/loader_extensions.h"

namespace quenvar::launch {

inline constexpr std::chrono::milliseconds kStartedDelay{2000};

// Receives the game's output text unchanged: no prefix, no line break added.
using GameEcho = std::function<void(std::string_view text)>;

struct LaunchEnvironment {
  const Services* services = nullptr;
  std::shared_ptr<LaunchSlot> slot;
  std::shared_ptr<vornic::loaders::LoaderExtensions> loaders;
  vornic::platform::HostPlatform host;
  vornic::platform::LogSink out;     // the launch's lines on standard output
  vornic::platform::LogSink errors;  // lost events, on standard error
  std::chrono::milliseconds started_delay = kStartedDelay;
  // The game's output as it arrives, when LAUNCHER_STREAM_GAME_LOGS is defined (even empty);
  // empty otherwise.
  GameEcho echo;
};

// The values launch_game hands to the whole launch. The access token is a secret: it reaches the
// game's argument list and nothing else.
struct LaunchRequest {
  std::uint32_t instance_id = 0;
  std::string instance_name;  // folder name
  Instance instance;
  AppConfig config;  // as loaded by launch_game, the launch's only load; the steps take it from here
  std::string player_name = "Player";
  std::string account_type = "offline";
  std::optional<std::string> uuid;
  std::optional<std::string> access_token;
  std::shared_ptr<LaunchCancel> cancel;
  LaunchEvents events;
  LaunchTimer timer;
};

}  // namespace quenvar::launch
