// The complete version metadata from the loader layer, or the kept copy of an installed
// instance while the services cannot be reached; and the game's libraries this host refuses.
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-launch/launch/install_marker.h"
#include "vornic-launch/launch/kept_metadata.h"

namespace quenvar::launch::steps {
namespace {

namespace vl = vornic::launch;
namespace loaders = vornic::loaders;

class GetCompleteMetadata final : public LaunchStep {
 public:
  std::string_view name() const override { return "get_complete_metadata"; }

  StepResult run(LaunchState& run, std::stop_token stop) override {
    auto answer = loaders::get_complete_metadata(*run.env.loaders, run.version_descriptor(), stop);
    if (stop.stop_requested()) return launch_cancelled();
    if (!answer && answer.error().kind == loaders::QueryErrorKind::Network && vl::install_marker_valid(run.config)) {
      // An installed instance still launches while the metadata services cannot be reached.
      if (auto kept = vl::read_kept_metadata(run.config)) {
        run.log("[LAUNCH] 元数据服务不可达，使用已保存的启动元数据: " + vl::kept_metadata_path(run.config).string());
        run.version = std::move(*kept);
        return StepEnd::Done;
      }
    }
    if (!answer) return tl::unexpected("获取启动元数据失败: " + answer.error().text());
    const auto* version = std::get_if<loaders::Version>(answer->get());
    if (!version) return tl::unexpected("启动元数据类型异常: " + loaders::debug_text(**answer));
    run.version = *version;
    // The game's own document decides which of its libraries this host must not load; the
    // instance's document may be a loader's or a generated one that does not list them.
    if (auto refused = run.env.loaders->vanilla_libraries_not_for_host(run.version_descriptor(), stop)) {
      run.excluded_libraries = std::move(*refused);
    } else {
      run.log("[LAUNCH] 读取游戏库规则失败: " + refused.error().text());
    }
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> get_complete_metadata() { return std::make_unique<GetCompleteMetadata>(); }

}  // namespace quenvar::launch::steps
