#pragma once
// The rule every pack install keeps: a pack file never lies below another file of the same pack,
// nor where one of its archives makes a folder, as nothing can place both. Fresh installs and
// updates ask it of every file they are told of, and of an archive's entries before extracting it.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vornic::packs::internal {

struct FileBelowAFile {
  std::string above;  // the file on the way
  std::string below;  // the deeper file, or a folder ("/" at its end)
};

// The first such pair among `files` and `folders` (instance-relative, "/" separated), by the
// deeper name, so the same pack is refused with the same pair on every run. A folder clashes with
// a file of its own name or one on its way.
std::optional<FileBelowAFile> file_below_a_file(const std::set<std::string>& files,
                                                const std::set<std::string>& folders = {});

// "{above} 挡在 {below} 的路径上: 它{why}" (each path quoted): `why` says whose `above` is.
std::string in_the_way_text(const std::string& above, const std::string& below, std::string_view why);

}  // namespace vornic::packs::internal
