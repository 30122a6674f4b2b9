#pragma once
// The files of a self-update beside the launcher: the launcher's own file, the backup the swap
// keeps beside it, and what a swap killed on its way leaves there.

#include <filesystem>
#include <optional>

#include "platform/error.h"

namespace quenvar::updates {

// The file an update replaces: the AppImage when the launcher runs from one (it runs from a
// mount of its own), else the running executable.
vornic::platform::Result<std::filesystem::path> launcher_file(const std::optional<std::filesystem::path>& appimage);

// Where the swap keeps the launcher at `target` while it replaces it: "<name>.old" beside it,
// the name cut so that the whole still fits its folder.
std::filesystem::path update_backup_path(const std::filesystem::path& target);

// Removes the temporary files the swap's copies to `target` and `backup` named, for processes no
// longer running. Taken at each start of the updater and of the launcher. Best effort.
void remove_dead_swap_leftovers(const std::filesystem::path& target, const std::filesystem::path& backup);

}  // namespace quenvar::updates
