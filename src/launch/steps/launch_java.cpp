#include "src/launch/steps/launch_java.h"

#include "src/java/launch_java_selection.h"
#include "src/launch/steps/launch_steps.h"

namespace quenvar::launch::steps {

tl::expected<std::filesystem::path, std::string> ensure_launch_java(const LaunchState& run, std::stop_token stop) {
  // The configured Java as the launch command loaded it: the store is not loaded again.
  auto selection = launch_java_selection(run.services(), run.request.config.java.jvm_path, run.env.out);
  if (!selection) return tl::unexpected(selection.error());
  auto java = vornic::java::ensure_java_runtime(*selection, run.java_major, stop);
  if (!java) return tl::unexpected(java.error().message);
  return *java;
}

namespace {

// A warm start resolves only Java: the loader files are in place.
class ResolveJavaCliPath final : public LaunchStep {
 public:
  std::string_view name() const override { return "resolve_java_cli_path"; }

  StepResult run(LaunchState& run, std::stop_token stop) override {
    auto java = ensure_launch_java(run, stop);
    if (!java) return tl::unexpected(java.error());
    run.java = *java;
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> resolve_java_cli_path() { return std::make_unique<ResolveJavaCliPath>(); }

}  // namespace quenvar::launch::steps
