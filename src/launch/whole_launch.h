#pragma once
// The whole launch of one launch_game command: from the instance record to a started game handed
// to its watchers. It runs two plans (launch_plan.h) through the step runner (step_runner.h):
// first the one that finds the instance and decides warm or cold, then the one chosen by that
// answer. A stop ends the launch with "启动已取消".

#include <string>

#include <tl/expected.hpp>

#include "src/launch/launch_request.h"
#include "src/launch/launch_step.h"
#include "src/launch/parsed_version_document.h"

namespace quenvar::launch {

// Success once the game was started and handed to its watchers (the slot is then free), or the
// launch's one error text.
tl::expected<void, std::string> run_whole_launch(const LaunchEnvironment& env, LaunchRequest& request);

}  // namespace quenvar::launch
