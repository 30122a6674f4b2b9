#pragma once
// Merging two library lists by a key each loader chooses (the Fabric and Quilt artifact key, the
// NeoForge key without the version).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-loaders/version.h"

namespace vornic::loaders {

using LibraryKey = std::function<std::string(std::string_view name)>;

// `base` with each added library replacing the base entry of the same key in place (the later of
// two base entries when both share it), or appended, where an added library of a key already
// appended replaces that one; base order never changes.
std::vector<Library> merge_libraries_by_key(std::vector<Library> base, const std::vector<Library>& added,
                                            const LibraryKey& key);

}  // namespace vornic::loaders
