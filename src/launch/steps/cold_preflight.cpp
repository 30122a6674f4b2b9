// A cold start prepares Java and fetches the version document's libraries at the same time,
// before the loader installer needs both.
#include <mutex>
#include <optional>
#include <thread>

#include "src/launch/steps/launch_java.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-launch/installer_libraries.h"
#include "vornic-launch/predownload.h"

namespace quenvar::launch::steps {
namespace {

namespace vl = vornic::launch;

// The libraries of the version document, fetched before the loader installer needs them.
tl::expected<void, std::string> predownload_document_libraries(const LaunchState& run, std::stop_token stop) {
  if (!run.document) return tl::unexpected(run.document.error());
  const nlohmann::ordered_json& doc = *run.document;
  if (!doc.contains("libraries") || !doc.at("libraries").is_array()) {
    return tl::unexpected(std::string("实例版本元数据缺少 libraries 字段"));
  }
  const vl::LaunchDownloadSetup setup = run.download_setup();
  auto tasks = vl::collect_profile_library_downloads(doc.at("libraries"), run.config.game_root / "libraries", "版本库",
                                                    setup.log);
  auto done = vl::predownload_launch_files(tasks, "版本库", false, setup, stop);
  if (!done) return tl::unexpected(done.error().message);
  return {};
}

class ColdPreflight final : public LaunchStep {
 public:
  std::string_view name() const override { return "cold_preflight"; }
  std::vector<std::string_view> timing_labels() const override {
    return {"cold_preflight_parallel_downloads", "cold_preflight_java_ready"};
  }

  // The first failure stops the other branch and is the one reported.
  StepResult run(LaunchState& run, std::stop_token stop) override {
    std::stop_source both;
    std::stop_callback follow(stop, [&both] { both.request_stop(); });
    std::mutex mutex;
    std::optional<std::string> first_failure;
    auto failed = [&](const std::string& error) {
      std::lock_guard lock(mutex);
      if (!first_failure) first_failure = error;
      both.request_stop();
    };
    std::jthread library_branch([&] {
      if (auto libraries = predownload_document_libraries(run, both.get_token()); !libraries) {
        failed(libraries.error());
      }
    });
    auto java = ensure_launch_java(run, both.get_token());
    if (!java) failed(java.error());
    library_branch.join();
    if (stop.stop_requested()) return launch_cancelled();
    if (first_failure) return tl::unexpected(*first_failure);
    run.java = *java;
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> cold_preflight() { return std::make_unique<ColdPreflight>(); }

}  // namespace quenvar::launch::steps
