#pragma once
// Moving a file of an instance to a name that may lie on another file system (a folder the
// player mounted inside the instance): a rename where it can be, else a copy under a temporary
// name in the target's own folder, synced and renamed there. The caller removes the source only
// after, so a kill in between leaves the content under both names, never under neither.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vornic::packs::internal {

// A test's file system: asked before each rename of a file of the instance; a non-zero error
// number fails that rename with it (EXDEV: the two names lie on different file systems).
using RenameFault = std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;

// Renames `from` to `to`: 0, or the error number.
int rename_file(const std::filesystem::path& from, const std::filesystem::path& to, const RenameFault& fault);

// Copies the plain file `from` (never followed if a link), with its mode, to a temporary name
// beside `to`, syncs it, renames it over `to` and syncs the folder; the error text, or nothing.
std::optional<std::string> copy_synced(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vornic::packs::internal
