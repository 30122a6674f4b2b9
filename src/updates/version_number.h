#pragma once
// Launcher versions as lists of numbers ("v1.2.10" is 1, 2, 10), compared number by number.

#include <cstdint>
#include <string_view>
#include <vector>

namespace quenvar::updates {

// Trims blanks, drops every leading "v"/"V", then reads each run of ASCII digits as one number;
// a run too large for 64 bits counts as 0. A text without digits gives an empty list.
std::vector<std::uint64_t> parse_version_numbers(std::string_view text);

// True when `latest` is newer than `current`: at the first position where the lists differ
// (a missing position counts as 0), current's number is the smaller one.
bool is_newer_version(std::string_view latest, std::string_view current);

}  // namespace quenvar::updates
