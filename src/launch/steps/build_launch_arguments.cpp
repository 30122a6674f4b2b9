// The argument list, built once the game files are in place: the class path names only files
// that exist, so on a first launch the client JAR must be there first. And its preview, when
// LAUNCHER_WRITE_PREVIEW asks for one.
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-launch/launch/launch_rules.h"

namespace quenvar::launch::steps {
namespace {

namespace vl = vornic::launch;

class BuildLaunchArguments final : public LaunchStep {
 public:
  std::string_view name() const override { return "build_launch_arguments"; }

  StepResult run(LaunchState& run, std::stop_token) override {
    std::set<std::string> excluded = run.excluded_libraries;
    if (run.document) excluded.merge(vl::libraries_not_for_host(*run.document, run.env.host.os_name));
    run.args = vl::build_launch_arguments({*run.version, run.config, run.profile, run.request.account_type,
                                           run.launch_roots, run.external_roots(), run.env.host, excluded});
    return StepEnd::Done;
  }
};

// Holds no account data.
class WriteLaunchPreview final : public LaunchStep {
 public:
  std::string_view name() const override { return "write_launch_preview"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }

  StepResult run(LaunchState& run, std::stop_token) override {
    vl::write_launch_preview(run.config, run.args, *run.version, run.env.host, run.env.out);
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> build_launch_arguments() { return std::make_unique<BuildLaunchArguments>(); }
std::unique_ptr<LaunchStep> write_launch_preview() { return std::make_unique<WriteLaunchPreview>(); }

}  // namespace quenvar::launch::steps
