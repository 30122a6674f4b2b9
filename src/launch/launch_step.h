#pragma once
// One named step of a launch: a stable snake_case name (it is also the step's "[LAUNCH TIMING]"
// label unless the step says otherwise), a run raced against the launch's stop token, and, for a
// step that owns work (the instance lock, a started game), a finish that lets go of it.

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace quenvar::launch {

struct LaunchState;

inline constexpr std::string_view kLaunchCancelled = "启动已取消";

// NothingToDo: the step found its work unneeded at run time; it prints no timing line.
enum class StepEnd { Done, NothingToDo };
using StepResult = tl::expected<StepEnd, std::string>;

inline tl::unexpected<std::string> launch_cancelled() { return tl::unexpected(std::string(kLaunchCancelled)); }

class LaunchStep {
 public:
  virtual ~LaunchStep() = default;

  virtual std::string_view name() const = 0;

  // The step's work; its error is the launch's error text, unchanged.
  virtual StepResult run(LaunchState& run, std::stop_token stop) = 0;

  // Called once the plan ended (done, failed or stopped) on every step whose run began, latest
  // first; lets go of what the step still holds.
  virtual void finish(LaunchState&) {}

  // The timing labels printed, in order, once the step is done. Most steps print their name;
  // a few keep the two labels the launch log has always shown for them.
  virtual std::vector<std::string_view> timing_labels() const { return {name()}; }

  // False once the game runs and belongs to its watchers: a stop request then no longer ends
  // the launch, the watchers deal with it.
  virtual bool stoppable() const { return true; }
};

}  // namespace quenvar::launch
