// The version document handed to the steps after it, and the Java major it asks for. The first
// read takes the parse the instance resolution made; after a loader sync the file is read anew.
#include "src/launch/launch_state.h"
#include "src/launch/parsed_version_document.h"
#include "src/launch/steps/launch_steps.h"

namespace quenvar::launch::steps {
namespace {

class ReadVersionDocument final : public LaunchStep {
 public:
  explicit ReadVersionDocument(bool rewritten) : rewritten_(rewritten) {}
  std::string_view name() const override { return "read_version_document"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }

  // An unreadable document is not this step's failure: the steps that need it report it.
  StepResult run(LaunchState& run, std::stop_token) override {
    if (rewritten_) run.documents.forget(run.config.version_json_path);
    run.document = instance_version_document(run.config.version_json_path, run.documents);
    return StepEnd::Done;
  }

 private:
  bool rewritten_;
};

class ChooseJavaMajor final : public LaunchStep {
 public:
  std::string_view name() const override { return "choose_java_major"; }
  std::vector<std::string_view> timing_labels() const override { return {}; }

  StepResult run(LaunchState& run, std::stop_token) override {
    run.java_major = launch_java_major(run.document, run.config.game_version);
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> read_version_document() { return std::make_unique<ReadVersionDocument>(false); }
std::unique_ptr<LaunchStep> read_rewritten_version_document() { return std::make_unique<ReadVersionDocument>(true); }
std::unique_ptr<LaunchStep> choose_java_major() { return std::make_unique<ChooseJavaMajor>(); }

}  // namespace quenvar::launch::steps
