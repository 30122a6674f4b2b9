// A cold NeoForge or Forge instance runs its loader's installer once (other loaders pass at
// once); existing outputs are only synced onto the instance's version files.
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-launch/loader_profile_install.h"

namespace quenvar::launch::steps {
namespace {

namespace vl = vornic::launch;

class EnsureLoaderProfileInstall final : public LaunchStep {
 public:
  std::string_view name() const override { return "ensure_loader_profile_install"; }
  std::vector<std::string_view> timing_labels() const override {
    return {"ensure_profile_libraries", "ensure_client_install"};
  }

  StepResult run(LaunchState& run, std::stop_token stop) override {
    vl::LoaderInstallEnvironment loader_env{run.services().endpoints, run.download_setup(), run.services().processes};
    loader_env.documents = &run.documents;
    auto installed = vl::ensure_loader_profile_install(run.config, run.java, loader_env, stop);
    if (!installed) return tl::unexpected(installed.error().message);
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> ensure_loader_profile_install() { return std::make_unique<EnsureLoaderProfileInstall>(); }

}  // namespace quenvar::launch::steps
