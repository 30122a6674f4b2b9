#include "src/launch/launch_progress.h"

#include <array>

namespace quenvar::launch {
namespace {

constexpr std::array<StageInfo, 13> kStages = {{
    {"preparing", 6, "正在准备启动环境...", true, false},
    {"checking_loader", 18, "正在检查启动核心与 Java 环境...", true, false},
    {"checking_libraries", 30, "正在并行准备 Java 与启动核心依赖...", true, false},
    {"authenticating", 44, "正在准备玩家身份...", true, false},
    {"resolving_metadata", 58, "正在构建启动元数据...", true, false},
    {"installing", 74, "正在检查并准备游戏文件...", true, false},
    {"starting_process", 90, "正在启动游戏进程...", true, false},
    {"launching", 96, "游戏进程已创建，正在等待窗口出现...", false, false},
    {"started", 100, "游戏进程已启动", false, true},
    {"completed", 100, "启动流程结束", false, true},
    {"failed", 100, "启动失败", false, true},
    {"cancelling", 100, "正在取消启动，请稍候...", false, false},
    {"cancelled", 100, "已取消启动", false, true},
}};

}  // namespace

const StageInfo& stage_info(LaunchStage stage) { return kStages[static_cast<std::size_t>(stage)]; }

nlohmann::ordered_json launch_progress_payload(std::uint32_t instance_id, std::string_view instance_name,
                                               LaunchStage stage, std::string_view message,
                                               const std::optional<std::string>& error) {
  const StageInfo& info = stage_info(stage);
  nlohmann::ordered_json payload;
  payload["instance_id"] = instance_id;
  payload["instance_name"] = std::string(instance_name);
  payload["stage"] = std::string(info.id);
  payload["progress"] = info.progress;
  payload["message"] = std::string(message);
  payload["can_cancel"] = info.can_cancel;
  payload["is_finished"] = info.is_finished;
  payload["error"] = error ? nlohmann::ordered_json(*error) : nlohmann::ordered_json(nullptr);
  return payload;
}

void LaunchEvents::emit(LaunchStage stage, std::optional<std::string> message, std::optional<std::string> error) const {
  if (!instance_id) return;
  const std::string text = message ? *message : std::string(stage_info(stage).message);
  auto sent = emit_json_event(app, kLaunchProgressEvent,
                              launch_progress_payload(*instance_id, instance_name, stage, text, error));
  if (!sent && errors) errors("[LAUNCH] 发送启动进度失败: " + sent.error());
}

}  // namespace quenvar::launch
