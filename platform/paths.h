#pragma once
// Where the running program and the user's folders are.

#include <filesystem>
#include <optional>

#include "platform/error.h"

namespace vornic::platform {

// Path of the running executable (/proc/self/exe), or the path a test set.
Result<std::filesystem::path> executable_path();
// Directory holding the running executable.
Result<std::filesystem::path> executable_dir();
// Replaces the executable path for tests; nullopt restores the real one.
void set_executable_path_for_testing(std::optional<std::filesystem::path> path);

// $HOME when it is absolute, else the home directory of the user database entry.
Result<std::filesystem::path> home_dir();

// XDG base directories: the variable when it holds an absolute path (relative or empty values are
// ignored, as the XDG rules say), else ~/.local/share, ~/.config, ~/.cache. Not created here.
Result<std::filesystem::path> data_home();
Result<std::filesystem::path> config_home();
Result<std::filesystem::path> cache_home();

// $XDG_RUNTIME_DIR when absolute, else a private per-user directory (0700) in the temporary
// folder, created on first use.
Result<std::filesystem::path> runtime_dir();

// Creates `dir` (0700, its parent must exist) or accepts an existing one only when it is a real
// directory of ours that nobody else can enter; a symlink, another user's folder or one open to
// others is refused.
Result<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace vornic::platform
