// The game files, under the instance's lock the launch took first: the install scan where the
// outputs are in place and no earlier install was left unfinished, else the full install, marked
// as begun until its marker is written; either way the metadata is kept for a later launch.
#include <filesystem>

#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-launch/installer/installer.h"
#include "vornic-launch/launch/install_marker.h"
#include "vornic-launch/launch/kept_metadata.h"
#include "vornic-launch/launch/warm_start.h"

namespace quenvar::launch::steps {
namespace {

namespace vl = vornic::launch;
namespace loaders = vornic::loaders;

// The metadata of a complete install, for a later launch without the metadata services.
// Libraries this host refuses are left out of it: without the services a later launch cannot ask
// the game's document which they are.
void keep_metadata(const LaunchState& run) {
  loaders::Version kept = run.kept_version ? *run.kept_version : *run.version;
  std::erase_if(kept.libraries, [&](const loaders::Library& l) { return run.excluded_libraries.contains(l.name); });
  if (auto written = vl::write_kept_metadata(run.config, kept); !written) {
    run.log("[LAUNCH] 保存启动元数据失败: " + written.error().text());
  }
}

// Asked at run time, not by the plan: on a cold start the loader installer may just have
// produced the outputs.
class WarmInstallScan final : public LaunchStep {
 public:
  std::string_view name() const override { return "warm_install_scan"; }
  std::vector<std::string_view> timing_labels() const override { return {"skip_full_install_warm_files"}; }

  StepResult run(LaunchState& run, std::stop_token) override {
    if (!vl::launch_outputs_ready(run.config)) return StepEnd::NothingToDo;
    auto scanned = vl::run_warm_install_scan(run.config, *run.version, run.external_roots(), run.env.out);
    if (!scanned) return tl::unexpected(scanned.error().text());
    if (!*scanned) return StepEnd::NothingToDo;
    run.files_complete = true;
    keep_metadata(run);
    return StepEnd::Done;
  }
};

class InstallVersionFiles final : public LaunchStep {
 public:
  std::string_view name() const override { return "install_version_files"; }
  std::vector<std::string_view> timing_labels() const override { return {"version_install_and_cache_write"}; }

  StepResult run(LaunchState& run, std::stop_token stop) override {
    if (run.files_complete) return StepEnd::NothingToDo;
    // Before the first download: a run that fails or is killed part-way leaves files that make
    // the outputs look ready, and the mark keeps later launches from trusting them.
    if (auto mark = vl::mark_install_started(run.config); !mark) return tl::unexpected(mark.error().text());
    vl::InstallOptions options;
    options.client = &run.services().downloads;
    auto installed = vl::install_version_files(run.version_descriptor(), *run.version, options, stop);
    if (stop.stop_requested()) return launch_cancelled();
    if (!installed) return tl::unexpected("安装启动依赖失败: " + installed.error().text());
    if (auto marker = vl::write_install_marker(run.config); !marker) return tl::unexpected(marker.error().text());
    keep_metadata(run);
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> warm_install_scan() { return std::make_unique<WarmInstallScan>(); }
std::unique_ptr<LaunchStep> install_version_files() { return std::make_unique<InstallVersionFiles>(); }

}  // namespace quenvar::launch::steps
