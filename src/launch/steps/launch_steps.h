#pragma once
// The steps of a launch, one maker each, in the order make_launch_plan lists them. Each step's
// class lives in the file named after it (or after the small group it belongs to). They live in
// the application, not in vornic-launch, because they work over the application's services.

#include <memory>
#include <string_view>

#include "src/launch/launch_step.h"

namespace quenvar::launch::steps {

// The instance: instance_folder.cpp, recover_dlc_changes.cpp, build_local_launch_config.cpp,
// decide_warm_start.cpp.
std::unique_ptr<LaunchStep> find_instance_folder();
std::unique_ptr<LaunchStep> lock_instance();
std::unique_ptr<LaunchStep> recover_dlc_changes();
std::unique_ptr<LaunchStep> build_local_launch_config();
std::unique_ptr<LaunchStep> decide_warm_start();

// The version document as the instance was found, then read again after the step that rewrites
// it (both named "read_version_document"): version_document_steps.cpp.
std::unique_ptr<LaunchStep> read_version_document();
std::unique_ptr<LaunchStep> read_rewritten_version_document();
std::unique_ptr<LaunchStep> choose_java_major();

// Java and the loader files: launch_java.cpp, cold_preflight.cpp,
// ensure_loader_profile_install.cpp.
std::unique_ptr<LaunchStep> resolve_java_cli_path();
std::unique_ptr<LaunchStep> cold_preflight();
std::unique_ptr<LaunchStep> ensure_loader_profile_install();

// A step that only says which work a warm or fast start leaves out: "[LAUNCH] {text}: {game
// root}", timed under `name`. skip_line.cpp.
std::unique_ptr<LaunchStep> skip_line(std::string_view name, std::string_view text);

// The player: authenticate_profile.cpp.
std::unique_ptr<LaunchStep> authenticate_profile();

// The metadata: get_complete_metadata.cpp, loader_fixes.cpp.
std::unique_ptr<LaunchStep> remove_conflicting_asm_libraries();
std::unique_ptr<LaunchStep> get_complete_metadata();
std::unique_ptr<LaunchStep> apply_forge_overlay();

// The game files: install_game_files.cpp.
std::unique_ptr<LaunchStep> warm_install_scan();
std::unique_ptr<LaunchStep> install_version_files();

// The argument list: build_launch_arguments.cpp, finish_launch_arguments.cpp.
std::unique_ptr<LaunchStep> build_launch_arguments();
std::unique_ptr<LaunchStep> write_launch_preview();
std::unique_ptr<LaunchStep> check_java_path();
std::unique_ptr<LaunchStep> ensure_natives_ready();
std::unique_ptr<LaunchStep> finish_launch_arguments();

// The game: spawn_java_process.cpp, hand_over_game.cpp.
std::unique_ptr<LaunchStep> spawn_java_process();
std::unique_ptr<LaunchStep> attach_kill_switch();
std::unique_ptr<LaunchStep> hand_over_game();

}  // namespace quenvar::launch::steps
