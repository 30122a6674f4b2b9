#pragma once
// Which folder is the launcher's root ("config.json", ".modpacks", "user-data"): a portable copy
// keeps its files beside the executable; an installed one, whose folder the user cannot write or
// which is the system's program folder, keeps them in the user's data folder.

#include <filesystem>
#include <functional>
#include <optional>

namespace quenvar {

// What the choice looks at; tests hand in their own answers.
struct LauncherRootInputs {
  std::filesystem::path executable_dir;
  std::function<bool(const std::filesystem::path&)> is_writable;
  std::optional<std::filesystem::path> data_home;  // $XDG_DATA_HOME, else ~/.local/share
};

// A folder named "bin" is never the root: nothing is ever written among installed programs.
// Otherwise the executable's folder when the user can write it, whatever it already holds; else
// `data_home`/quenvar. nullopt when that is needed and unknown.
std::optional<std::filesystem::path> choose_launcher_root(const LauncherRootInputs& inputs);

// The root of a running launcher: `choose_launcher_root` over the executable's folder when the
// executable is known, else the current directory; nullopt when the chosen rule gives none.
// The composition root asks it once and hands the answer to the `ConfigStore`.
std::optional<std::filesystem::path> running_launcher_root(
    const std::optional<std::filesystem::path>& executable, const std::optional<std::filesystem::path>& data_home,
    const std::optional<std::filesystem::path>& current_dir);

}  // namespace quenvar
