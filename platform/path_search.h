#pragma once
// Finding a program on a PATH the caller hands in, with our own search.

#include <filesystem>
#include <string_view>
#include <vector>

namespace vornic::platform {

// Every executable regular file named `name` in the directories of `path_value` (a PATH text),
// in PATH order. Empty entries, "." and relative entries are skipped: the current directory is
// never searched. A `name` holding '/' finds nothing.
std::vector<std::filesystem::path> find_all_in_path(std::string_view name,
                                                    std::string_view path_value);

}  // namespace vornic::platform
