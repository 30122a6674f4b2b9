#include "src/launch/launch_commands.h"

#include "src/config/config_store.h"
#include "src/launch/whole_launch.h"

namespace quenvar::launch {
namespace {

// The account a launch plays with: the selected one, else the first; none means "Player" offline.
const Account* chosen_account(const AppConfig& config);

}  // namespace

CommandResult launch_game(const LaunchEnvironment& env, const AppHandle& app, std::uint32_t instance_id) {
  auto config = env.services->config.load();
  if (!config) return tl::unexpected(config.error());
  const Instance* instance = nullptr;
  for (const Instance& i : config->instances) {
    if (i.id == instance_id) {
      instance = &i;
      break;
    }
  }
  if (!instance) return tl::unexpected(std::string("实例不存在"));

  LaunchRequest request;
  request.instance_id = instance_id;
  request.instance_name = instance->instance_name;
  request.instance = *instance;
  if (const Account* account = chosen_account(*config)) {
    request.player_name = account->username;
    request.account_type = account->account_type;
    request.uuid = account->uuid;
    request.access_token = account->access_token;
  }
  env.out("[LAUNCH] 使用账号 " + request.player_name + " (" + request.account_type + ") 启动实例 " +
          request.instance_name);

  auto cancel = env.slot->take(request.instance_name, instance_id);
  if (!cancel) return tl::unexpected("实例 " + cancel.error() + " 正在启动中，请先等待完成或取消当前启动");
  request.cancel = *cancel;
  request.config = std::move(*config);
  request.events = LaunchEvents{app, instance_id, request.instance_name, env.errors};
  request.events.emit(LaunchStage::Preparing);
  request.timer = LaunchTimer(request.instance_name, env.out);

  const std::string display_name = request.instance.name;
  const std::string game_version = request.instance.game_version;
  if (auto launched = run_whole_launch(env, request); !launched) {
    env.slot->clear(*request.cancel);
    request.cancel->wait_for_announcement();
    if (launched.error() == kLaunchCancelled) {
      request.events.emit(LaunchStage::Cancelled);
    } else {
      // The output's last word on a failed launch is why it failed, as the page was told.
      env.out("[LAUNCH] 启动失败: " + launched.error());
      request.events.emit(LaunchStage::Failed, std::nullopt, launched.error());
    }
    return tl::unexpected(launched.error());
  }
  nlohmann::ordered_json result;
  result["success"] = true;
  result["message"] = "正在启动游戏: " + display_name;
  result["instance_name"] = display_name;
  result["game_version"] = game_version;
  return result;
}

CommandResult cancel_launch_command(const LaunchEnvironment& env, const AppHandle& app, std::uint32_t instance_id) {
  CancelAnswer answer = env.slot->cancel(instance_id);
  nlohmann::ordered_json result;
  switch (answer.outcome) {
    case CancelOutcome::NoLaunch:
      result["success"] = false;
      result["cancelled"] = false;
      return result;
    case CancelOutcome::OtherInstance:
      return tl::unexpected("当前没有实例 " + std::to_string(instance_id) + " 的启动任务");
    case CancelOutcome::Cancelled:
      break;
  }
  LaunchEvents{app, instance_id, answer.instance_name, env.errors}.emit(LaunchStage::Cancelling);
  if (answer.announcing) answer.announcing.unlock();
  if (answer.kill) answer.kill->fire();
  result["success"] = true;
  result["cancelled"] = true;
  return result;
}

namespace {

const Account* chosen_account(const AppConfig& config) {
  if (config.selected_account.id) {
    for (const Account& a : config.accounts) {
      if (a.id == *config.selected_account.id) return &a;
    }
  }
  return config.accounts.empty() ? nullptr : &config.accounts.front();
}

}  // namespace

}  // namespace quenvar::launch
