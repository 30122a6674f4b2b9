#include "src/launch/launch_plan.h"

#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-launch/launch/launch_arguments.h"

namespace quenvar::launch {

namespace loaders = vornic::loaders;

LaunchPlan& LaunchPlan::stage(LaunchStage stage, std::function<std::string(const LaunchState&)> message) {
  pending_.push_back({stage, std::move(message)});
  return *this;
}

LaunchPlan& LaunchPlan::step(std::unique_ptr<LaunchStep> step) {
  rows_.push_back({std::move(pending_), std::move(step)});
  pending_.clear();
  return *this;
}

std::vector<std::string_view> LaunchPlan::names() const {
  std::vector<std::string_view> out;
  for (const PlannedStep& row : rows_) out.push_back(row.step->name());
  return out;
}

LaunchPlan make_instance_plan() {
  LaunchPlan plan;
  plan.step(steps::find_instance_folder());
  // Held from here until the game was started: the alias, the Prism document, the cold
  // preflight, the loader step and the install all write into the instance.
  plan.step(steps::lock_instance());
  // A DLC change a killed process left is finished or undone before anything reads the instance.
  plan.step(steps::recover_dlc_changes());
  plan.step(steps::build_local_launch_config());
  plan.step(steps::decide_warm_start());
  return plan;
}

LaunchPlan make_launch_plan(loaders::Loader loader, const vornic::launch::WarmFlags& warm, bool write_preview) {
  const bool neoforge = loader == loaders::Loader::NeoForge;
  const bool forge = loader == loaders::Loader::Forge;
  LaunchPlan plan;
  // As the instance was found, after the ASCII alias copy; the loader sync below may replace it.
  plan.step(steps::read_version_document());
  plan.step(steps::choose_java_major());

  plan.stage(LaunchStage::CheckingLoader, [](const LaunchState& run) {
    return "正在检查启动核心与 Java " + std::to_string(run.java_major) + " 环境...";
  });
  if (warm.warm) {
    plan.step(steps::resolve_java_cli_path());
    plan.step(steps::skip_line("skip_loader_preflight_warm_outputs",
                               "skip loader/profile/client preflight with warm launch outputs"));
  } else {
    plan.stage(LaunchStage::CheckingLibraries);
    plan.step(steps::cold_preflight());
    plan.step(steps::ensure_loader_profile_install());
    // The NeoForge and Forge syncs rewrite the document: the later steps read it as it is now.
    if (neoforge || forge) plan.step(steps::read_rewritten_version_document());
  }

  plan.stage(LaunchStage::Authenticating);
  plan.step(steps::authenticate_profile());

  plan.stage(LaunchStage::ResolvingMetadata);
  if (warm.warm) {
    plan.step(steps::skip_line("skip_metadata_libraries_warm_outputs",
                               "skip metadata library prefetch with warm launch outputs"));
  } else {
    plan.step(steps::skip_line("skip_metadata_libraries_after_cold_preflight",
                               "version metadata libraries already prefetched during cold preflight"));
  }
  if (neoforge) plan.step(steps::remove_conflicting_asm_libraries());
  plan.step(steps::get_complete_metadata());
  if (forge) plan.step(steps::apply_forge_overlay());

  plan.stage(LaunchStage::Installing);
  if (warm.fast) {
    plan.step(steps::skip_line("skip_full_install_fast_cache", "trust fast install cache, skip warm install scan"));
  } else {
    if (!warm.force) plan.step(steps::warm_install_scan());
    plan.step(steps::install_version_files());
  }
  plan.step(steps::build_launch_arguments());
  if (write_preview) plan.step(steps::write_launch_preview());

  plan.stage(LaunchStage::StartingProcess);
  plan.step(steps::check_java_path());
  plan.step(steps::ensure_natives_ready());
  plan.step(steps::finish_launch_arguments());
  plan.step(steps::spawn_java_process());
  plan.step(steps::attach_kill_switch());

  plan.stage(LaunchStage::Launching);
  plan.step(steps::hand_over_game());
  return plan;
}

}  // namespace quenvar::launch
