// Just before the game starts: Java must exist, the natives must be ready, and the argument
// list gets its final directories, its memory and the user's JVM arguments.
#include <system_error>

#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-launch/launch/final_arguments.h"
#include "vornic-launch/launch/launch_natives.h"

namespace quenvar::launch::steps {
namespace {

namespace fs = std::filesystem;
namespace vl = vornic::launch;

// Fails the launch with the missing path when the Java chosen earlier is not on disk, before any
// later step uses it.
class CheckJavaPath final : public LaunchStep {
 public:
  std::string_view name() const override { return "check_java_path"; }
  // Prints no timing line, so its time counts toward the next step that prints one.
  std::vector<std::string_view> timing_labels() const override { return {}; }

  StepResult run(LaunchState& run, std::stop_token) override {
    std::error_code ec;
    // The error_code overload makes a path that cannot be checked count as missing instead of
    // throwing.
    if (!fs::exists(run.java, ec)) {
      return tl::unexpected("Java 路径不存在，请先在启动配置中指定有效的 Java：" + run.java.string());
    }
    return StepEnd::Done;
  }
};

class EnsureNativesReady final : public LaunchStep {
 public:
  std::string_view name() const override { return "ensure_natives_ready"; }

  StepResult run(LaunchState& run, std::stop_token) override {
    // Needs run.version from an earlier step; natives are readied under the game root and the
    // external library roots.
    if (auto natives = vl::ensure_natives_ready(*run.version, run.config.game_root, run.external_roots(), run.env.out);
        !natives) {
      return tl::unexpected(natives.error().text());
    }
    return StepEnd::Done;
  }
};

// Edits run.args in place, in order: sets the run, assets and natives directories, removes
// duplicate game flags, then applies memory and the user's JVM arguments.
class FinishLaunchArguments final : public LaunchStep {
 public:
  std::string_view name() const override { return "finish_launch_arguments"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }

  StepResult run(LaunchState& run, std::stop_token) override {
    const fs::path& root = run.config.game_root;
    vl::apply_launch_dirs(run.args, vl::launch_run_directory(run.config, run.launch_roots), root / "assets",
                          root / "natives", run.env.out);
    vl::remove_duplicate_game_flags(run.args, run.env.out);
    const JavaConfig& java = run.request.config.java;
    // The user's max memory, auto-memory flag and extra JVM arguments are passed with the
    // machine's memory in bytes, so the memory layer can size the JVM.
    vl::apply_jvm_memory(run.args, {java.max_memory_mb, java.auto_memory, java.java_args}, vl::machine_memory_bytes(),
                         run.env.out);
    return StepEnd::Done;
  }
};

}  // namespace

// Each factory returns a new step object, so a step in one plan holds no state from a step in
// another.
std::unique_ptr<LaunchStep> check_java_path() { return std::make_unique<CheckJavaPath>(); }
std::unique_ptr<LaunchStep> ensure_natives_ready() { return std::make_unique<EnsureNativesReady>(); }
std::unique_ptr<LaunchStep> finish_launch_arguments() { return std::make_unique<FinishLaunchArguments>(); }

}  // namespace quenvar::launch::steps
