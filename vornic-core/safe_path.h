#pragma once
// Relative paths made from outside data (archive entries, pack manifests, recorded paths), checked
// so that joining one onto a base directory can never leave that directory.

#include <filesystem>
#include <string_view>

#include "vornic-core/error.h"

namespace vornic::core {

// Turns `name` into a relative path of normal components joined with "/". "/" and backslash both
// separate components; empty and "." components are dropped.
// Refused (InvalidInput) with "Archive path is not safe: {name}" when the name holds a colon or a NUL
// anywhere, begins with "/" or a backslash, or has a ".." component; with
// "Archive path is empty: {name}" when no component is left. {name} is the name as given.
Result<std::filesystem::path> safe_relative_path(std::string_view name);

// The one rule for a name that must stand alone as one file name (a version, loader or document
// name, a DLC id): not empty, not "." or "..", and without "/", "\", ":" or a control character
// (NUL included). Callers may ask more of their own names, never less.
bool is_plain_file_name(std::string_view name);

// True when `target` lies at or below `base` once both are normalised lexically ("." dropped, ".."
// removes the last normal component kept so far, nothing when none is left). Equal paths count as
// within. Touches no file system and resolves no links.
bool path_stays_within(const std::filesystem::path& target, const std::filesystem::path& base);

}  // namespace vornic::core
