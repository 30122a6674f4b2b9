#pragma once
// The page's two launch commands: launch_game starts a launch of an instance and answers once
// the game was started (or the launch failed); cancel_launch_command stops the launch being
// prepared for an instance.

#include <cstdint>

#include "src/bridge/app_handle.h"
#include "src/bridge/command_table.h"
#include "src/launch/launch_request.h"

namespace quenvar::launch {

// {"success", "message", "instance_name", "game_version"} with the instance's display name, or
// the error text: the configuration's, "实例不存在", "实例 {name} 正在启动中，请先等待完成或取消当前启动",
// or the launch's own (also "启动已取消").
CommandResult launch_game(const LaunchEnvironment& env, const AppHandle& app, std::uint32_t instance_id);

// {"success": true, "cancelled": true} when the launch of that instance was marked cancelled,
// both false when no launch is being prepared; "当前没有实例 {id} 的启动任务" when another
// instance's launch is.
CommandResult cancel_launch_command(const LaunchEnvironment& env, const AppHandle& app, std::uint32_t instance_id);

}  // namespace quenvar::launch
