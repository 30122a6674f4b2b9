#pragma once
// The "launch-progress" event: the stages of a launch as the page sees them, each with its
// fixed percentage, message and flags. Internal step names never reach the page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/log_sink.h"
#include "src/bridge/app_handle.h"

namespace quenvar::launch {

enum class LaunchStage {
  Preparing,
  CheckingLoader,
  CheckingLibraries,
  Authenticating,
  ResolvingMetadata,
  Installing,
  StartingProcess,
  Launching,
  Started,
  Completed,
  Failed,
  Cancelling,
  Cancelled,
};

struct StageInfo {
  std::string_view id;
  std::uint8_t progress;
  std::string_view message;
  bool can_cancel;
  bool is_finished;
};

const StageInfo& stage_info(LaunchStage stage);

inline constexpr std::string_view kLaunchProgressEvent = "launch-progress";

// Where one launch's events go. Without an instance id nothing is sent.
struct LaunchEvents {
  AppHandle app;
  std::optional<std::uint32_t> instance_id;
  std::string instance_name;  // the folder name
  vornic::platform::LogSink errors;  // "[LAUNCH] 发送启动进度失败: {e}"

  // Sends the stage with its table values; `message` replaces the table's (the Java major of
  // "checking_loader", the process id of "started").
  void emit(LaunchStage stage, std::optional<std::string> message = std::nullopt,
            std::optional<std::string> error = std::nullopt) const;
};

nlohmann::ordered_json launch_progress_payload(std::uint32_t instance_id, std::string_view instance_name,
                                               LaunchStage stage, std::string_view message,
                                               const std::optional<std::string>& error);

}  // namespace quenvar::launch
