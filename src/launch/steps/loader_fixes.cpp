// What NeoForge and Forge instances need around the metadata: the ASM libraries that clash with
// NeoForge's own removed, and the Forge installer's document folded into the version.
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"

namespace quenvar::launch::steps {
namespace {

namespace vl = vornic::launch;

class RemoveConflictingAsmLibraries final : public LaunchStep {
 public:
  std::string_view name() const override { return "remove_conflicting_asm_libraries"; }

  StepResult run(LaunchState& run, std::stop_token) override {
    if (auto removed = vl::remove_conflicting_asm_libraries(run.config.game_root, run.env.out); !removed) {
      return tl::unexpected(removed.error().text());
    }
    return StepEnd::Done;
  }
};

// So the Forge libraries are installed too; the metadata as it was is what a later launch keeps.
class ApplyForgeOverlay final : public LaunchStep {
 public:
  std::string_view name() const override { return "apply_forge_overlay"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }

  StepResult run(LaunchState& run, std::stop_token) override {
    run.kept_version = *run.version;
    if (auto overlay = vl::apply_forge_overlay(*run.version, run.config, run.env.host,
                                               run.services().endpoints.libraries, run.documents);
        !overlay) {
      return tl::unexpected(overlay.error().text());
    }
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> remove_conflicting_asm_libraries() { return std::make_unique<RemoveConflictingAsmLibraries>(); }
std::unique_ptr<LaunchStep> apply_forge_overlay() { return std::make_unique<ApplyForgeOverlay>(); }

}  // namespace quenvar::launch::steps
