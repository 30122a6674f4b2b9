// The instance's version document, the ASCII alias (or a Prism instance's generated document)
// and the loader, under the instance's lock.
#include "src/config/instance_dirs.h"
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-launch/launch/instance_resolution.h"
#include "vornic-launch/launch/launch_alias.h"

namespace quenvar::launch::steps {
namespace {

namespace vl = vornic::launch;

// Resolves the instance's local launch config and stores it, with the launch roots folder, in the
// state; later steps read run.config and run.launch_roots.
class BuildLocalLaunchConfig final : public LaunchStep {
 public:
  std::string_view name() const override { return "build_local_launch_config"; }

  StepResult run(LaunchState& run, std::stop_token) override {
    auto roots = vl::launch_roots_dir();
    // When the launch roots folder cannot be obtained, the launch fails before any resolving, with
    // that error's text.
    if (!roots) return tl::unexpected(roots.error().text());
    run.launch_roots = *roots;
    // prism starts empty and is filled only when a Prism instance is located, so other instances
    // resolve from instance_dir and the name alone.
    vl::InstanceToResolve target{run.instance_dir, run.request.instance_name, std::nullopt, run.launch_roots};
    if (auto prism = locate_prism_instance(run.request.config, run.request.instance)) {
      target.prism = vl::PrismInstanceFolders{prism->root, prism->folder};
    }
    // Passing run.documents puts the resolver's reads into the launch's shared cache, so later
    // reads of the same documents are not parsed again.
    auto config = vl::resolve_local_launch_config(target, run.env.out, run.documents);
    if (!config) return tl::unexpected(config.error().text());
    run.config = std::move(*config);
    // Logged only after a successful resolve, so the line shows the config that later steps use.
    run.log("[LAUNCH] instance=" + run.request.instance_name +
            " loader=" + std::string(vornic::loaders::loader_name(run.config.loader)) +
            " loader_version=" + run.config.loader_version + " mc=" + run.config.game_version +
            " game_dir=" + run.config.game_root.string());
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> build_local_launch_config() { return std::make_unique<BuildLocalLaunchConfig>(); }

}  // namespace quenvar::launch::steps
