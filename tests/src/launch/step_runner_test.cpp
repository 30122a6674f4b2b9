// The step runner with fake steps: the order of runs, the finish of the steps that own work
// (latest first), stops before and inside a step, stage events and timing lines; and the plans
// make_launch_plan chooses for warm, cold, fast, Forge and NeoForge instances.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/launch/launch_plan.h"
#include "src/launch/launch_state.h"
#include "src/launch/step_runner.h"

namespace quenvar::launch {
namespace {

using Trace = std::vector<std::string>;

// What a fake step does when it runs.
enum class Act { Succeed, Fail, Stop, NothingToDo };

struct FakeStepSetup {
  std::string name;
  Act act = Act::Succeed;
  bool owns_work = false;  // only these record a finish
  bool stoppable = true;
};

class FakeStep final : public LaunchStep {
 public:
  FakeStep(FakeStepSetup setup, Trace& trace, std::stop_source& stopper) : setup_(std::move(setup)), trace_(trace), stopper_(stopper) {}

  std::string_view name() const override { return setup_.name; }
  bool stoppable() const override { return setup_.stoppable; }

  StepResult run(LaunchState&, std::stop_token) override {
    trace_.push_back("run " + setup_.name);
    switch (setup_.act) {
      case Act::Succeed:
        return StepEnd::Done;
      case Act::NothingToDo:
        return StepEnd::NothingToDo;
      case Act::Fail:
        return tl::unexpected(setup_.name + " failed");
      case Act::Stop:
        // The cancel arrives while the step works; the step itself still answers.
        stopper_.request_stop();
        return StepEnd::Done;
    }
    return StepEnd::Done;
  }

  void finish(LaunchState&) override {
    if (setup_.owns_work) trace_.push_back("finish " + setup_.name);
  }

 private:
  FakeStepSetup setup_;
  Trace& trace_;
  std::stop_source& stopper_;
};

// A launch of fake steps with its events and timing lines recorded.
struct FakeLaunch {
  Trace trace;
  Trace stages;
  Trace timing;
  std::stop_source stopper;
  AppHandle app;
  LaunchEnvironment env;
  LaunchRequest request;

  FakeLaunch() {
    app.listen("launch-progress", [this](std::string_view, const nlohmann::ordered_json& p) {
      // The installing stage carries the plan's own message in these plans.
      const std::string stage = p["stage"].get<std::string>();
      stages.push_back(stage == "installing" ? stage + ":" + p["message"].get<std::string>() : stage);
    });
    request.events = LaunchEvents{app, 1, "inst", [](std::string_view) {}};
    request.timer = LaunchTimer("inst", [this](std::string_view line) {
      // Only the label: the milliseconds are the clock's business.
      std::string rest(line.substr(std::string_view("[LAUNCH TIMING] inst ").size()));
      if (rest != "start") timing.push_back(rest.substr(0, rest.find(' ')));
    });
  }

  LaunchPlan plan_of(const std::vector<FakeStepSetup>& setups) {
    LaunchPlan plan;
    for (const FakeStepSetup& setup : setups) {
      if (setup.name == "b") plan.stage(LaunchStage::Authenticating);
      if (setup.name == "c") plan.stage(LaunchStage::Installing, [](const LaunchState&) { return std::string("c begins"); });
      plan.step(std::make_unique<FakeStep>(setup, trace, stopper));
    }
    return plan;
  }

  tl::expected<void, std::string> run(const std::vector<FakeStepSetup>& setups, bool stopped_before = false) {
    if (stopped_before) stopper.request_stop();
    LaunchState launch(env, request, stopper.get_token());
    StepRunner runner(launch);
    return runner.run(plan_of(setups));
  }

  // The plans one after the other through one runner, as a launch runs its two; a failed plan
  // ends the launch. Each plan's answer goes on the trace.
  void run_in_turn(const std::vector<std::vector<FakeStepSetup>>& plans) {
    LaunchState launch(env, request, stopper.get_token());
    StepRunner runner(launch);
    for (const auto& setups : plans) {
      auto done = runner.run(plan_of(setups));
      trace.push_back(done ? "plan done" : "plan failed: " + done.error());
      if (!done) return;
    }
  }
};

TEST(StepRunner, RunsInOrderAndFinishesTheStepsThatOwnWorkLatestFirst) {
  struct Case {
    const char* name;
    std::vector<FakeStepSetup> steps;
    bool stopped_before;
    std::string error;  // empty: success
    Trace trace;
    Trace stages;
    Trace timing;
  };
  const Case cases[] = {
      {"every step succeeds",
       {{"a"}, {"b", Act::Succeed, true}, {"c", Act::Succeed, true}},
       false,
       "",
       {"run a", "run b", "run c", "finish c", "finish b"},
       {"authenticating", "installing:c begins"},
       {"a", "b", "c"}},
      {"a step with nothing to do prints no timing line",
       {{"a", Act::NothingToDo}, {"b"}},
       false,
       "",
       {"run a", "run b"},
       {"authenticating"},
       {"b"}},
      {"the first failure ends the plan; the failed step is finished too",
       {{"a", Act::Succeed, true}, {"b", Act::Fail, true}, {"c", Act::Succeed, true}},
       false,
       "b failed",
       {"run a", "run b", "finish b", "finish a"},
       {"authenticating"},
       {"a"}},
      {"a stop before the first step runs nothing",
       {{"a", Act::Succeed, true}, {"b"}},
       true,
       "启动已取消",
       {},
       {},
       {}},
      {"a stop inside a step drops its answer and runs nothing after it",
       {{"a", Act::Succeed, true}, {"b", Act::Stop, true}, {"c", Act::Succeed, true}},
       false,
       "启动已取消",
       {"run a", "run b", "finish b", "finish a"},
       {"authenticating"},
       {"a"}},
      {"a stop inside an unstoppable step is left to what follows",  // the game's watchers
       {{"a"}, {"b", Act::Stop, false, false}, {"c", Act::Succeed, true, false}},
       false,
       "",
       {"run a", "run b", "run c", "finish c"},
       {"authenticating", "installing:c begins"},
       {"a", "b", "c"}},
      {"a stop before a stoppable step is seen before its stage is sent",
       {{"a", Act::Stop, true}, {"b"}},
       false,
       "启动已取消",
       {"run a", "finish a"},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLaunch launch;
    auto result = launch.run(c.steps, c.stopped_before);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(launch.trace, c.trace);
    EXPECT_EQ(launch.stages, c.stages);
    EXPECT_EQ(launch.timing, c.timing);
  }
}

// A step of an earlier plan that owns work (the instance lock of the instance plan) keeps it
// through the later plan: it is finished after the later plan's steps, once, when the launch ends.
TEST(StepRunner, AStepOfAnEarlierPlanIsFinishedAfterTheLaterPlans) {
  struct Case {
    const char* name;
    std::vector<std::vector<FakeStepSetup>> plans;
    Trace trace;
  };
  const Case cases[] = {
      {"both plans succeed",
       {{{"a"}, {"held", Act::Succeed, true}}, {{"b", Act::Succeed, true}, {"c"}}},
       {"run a", "run held", "plan done", "run b", "run c", "plan done", "finish b", "finish held"}},
      {"the later plan fails",
       {{{"held", Act::Succeed, true}}, {{"b", Act::Succeed, true}, {"c", Act::Fail, true}}},
       {"run held", "plan done", "run b", "run c", "plan failed: c failed", "finish c", "finish b", "finish held"}},
      {"the later plan is stopped",
       {{{"held", Act::Succeed, true}}, {{"b", Act::Stop, true}, {"c", Act::Succeed, true}}},
       {"run held", "plan done", "run b", "plan failed: 启动已取消", "finish b", "finish held"}},
      {"the earlier plan fails: no later plan runs",
       {{{"held", Act::Succeed, true}, {"d", Act::Fail}}, {{"b", Act::Succeed, true}}},
       {"run held", "run d", "plan failed: d failed", "finish held"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLaunch launch;
    launch.run_in_turn(c.plans);
    EXPECT_EQ(launch.trace, c.trace);
  }
}

TEST(LaunchPlan, ConditionsChooseTheSteps) {
  using vornic::loaders::Loader;
  using vornic::launch::WarmFlags;
  const std::vector<std::string_view> head = {"read_version_document", "choose_java_major"};
  const std::vector<std::string_view> tail = {"build_launch_arguments", "check_java_path", "ensure_natives_ready",
                                              "finish_launch_arguments", "spawn_java_process", "attach_kill_switch",
                                              "hand_over_game"};
  auto plan = [&](std::vector<std::string_view> middle) {
    std::vector<std::string_view> all = head;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  struct Case {
    const char* name;
    Loader loader;
    WarmFlags warm;
    std::vector<std::string_view> steps;
  };
  const Case cases[] = {
      {"cold vanilla",
       Loader::Vanilla,
       {},
       plan({"cold_preflight", "ensure_loader_profile_install", "authenticate_profile",
             "skip_metadata_libraries_after_cold_preflight", "get_complete_metadata",
             "warm_install_scan", "install_version_files"})},
      {"cold with the cache switched off: no scan",
       Loader::Fabric,
       {.force = true},
       plan({"cold_preflight", "ensure_loader_profile_install", "authenticate_profile",
             "skip_metadata_libraries_after_cold_preflight", "get_complete_metadata",
             "install_version_files"})},
      {"cold Forge: the synced document is read again, the overlay follows the metadata",
       Loader::Forge,
       {},
       plan({"cold_preflight", "ensure_loader_profile_install", "read_version_document", "authenticate_profile",
             "skip_metadata_libraries_after_cold_preflight", "get_complete_metadata", "apply_forge_overlay",
             "warm_install_scan", "install_version_files"})},
      {"cold NeoForge: the synced document is read again, the ASM libraries go first",
       Loader::NeoForge,
       {},
       plan({"cold_preflight", "ensure_loader_profile_install", "read_version_document", "authenticate_profile",
             "skip_metadata_libraries_after_cold_preflight", "remove_conflicting_asm_libraries",
             "get_complete_metadata", "warm_install_scan", "install_version_files"})},
      {"warm Quilt",
       Loader::Quilt,
       {.warm = true},
       plan({"resolve_java_cli_path", "skip_loader_preflight_warm_outputs", "authenticate_profile",
             "skip_metadata_libraries_warm_outputs", "get_complete_metadata", "warm_install_scan",
             "install_version_files"})},
      {"fast Forge: nothing is scanned or installed",
       Loader::Forge,
       {.warm = true, .fast = true},
       plan({"resolve_java_cli_path", "skip_loader_preflight_warm_outputs", "authenticate_profile",
             "skip_metadata_libraries_warm_outputs", "get_complete_metadata", "apply_forge_overlay",
             "skip_full_install_fast_cache"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(make_launch_plan(c.loader, c.warm, false).names(), c.steps);
  }
  // The preview switch adds its step right after the arguments are built.
  std::vector<std::string_view> previewed = plan({"cold_preflight", "ensure_loader_profile_install",
                                                  "authenticate_profile", "skip_metadata_libraries_after_cold_preflight",
                                                  "get_complete_metadata", "warm_install_scan",
                                                  "install_version_files"});
  previewed.insert(previewed.end() - 6, "write_launch_preview");
  EXPECT_EQ(make_launch_plan(Loader::Vanilla, {}, true).names(), previewed);
  // The instance is held before the first step that can write into it (the alias, a Prism
  // document) and the launch plan takes it no more; a DLC change left unfinished is settled first.
  EXPECT_EQ(make_instance_plan().names(),
            (std::vector<std::string_view>{"find_instance_folder", "lock_instance", "recover_dlc_changes",
                                           "build_local_launch_config", "decide_warm_start"}));
}

}  // namespace
}  // namespace quenvar::launch
