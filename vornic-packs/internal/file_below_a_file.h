#pragma once
// The one rule no install can break: a pack file never lies below another file of the same pack,
// as nothing can place both. Fresh installs and updates ask it of every file they are told of.
// Only this library includes it.

#include <optional>
#include <set>
#include <string>

namespace vornic::packs::internal {

struct FileBelowAFile {
  std::string above;  // the file on the way
  std::string below;  // the deeper file
};

// The first such pair among `files` (instance-relative, "/" separated), by the deeper file's
// name, so the same pack is refused with the same pair on every run.
std::optional<FileBelowAFile> file_below_a_file(const std::set<std::string>& files);

}  // namespace vornic::packs::internal
