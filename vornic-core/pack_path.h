#pragma once
// The one reading of a path a pack names: an archive entry, an index's or a manifest's file path,
// a path recorded from one of those. Every route that lists, checks, extracts, downloads, places,
// records or repairs a pack's file reads its name here, so that what one step accepts the next
// places where it means, and what one refuses none of them writes.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"

namespace vornic::core {

// The longest path below the instance a pack file may have (the system's own limit on a path it
// opens by name), and the longest name of one of its folders or files (the file systems' limit).
inline constexpr std::size_t kMaxPackPathBytes = 4096;
inline constexpr std::size_t kMaxPackNameBytes = 255;

struct PackPath {
  std::vector<std::string> parts;  // the folders and the name, none empty, ".", ".." or over the limit
  bool is_folder = false;          // the name ended with a separator: a folder entry

  // The parts joined with "/".
  std::string text() const;
  std::filesystem::path path() const;
  // Whether the path lies below `folder` (its parts first), and what is left below it.
  bool is_below(const PackPath& folder) const;
  PackPath below(const PackPath& folder) const;
};

// "/" and "\" both separate; empty and "." parts are dropped and an inner ".." goes back one
// part ("x/../mods/a" is mods/a). The bytes are taken as they are: no case or Unicode form is
// folded. Refused (InvalidInput), each text naming the name as given with its control characters
// made visible (cut after 300 bytes, "…" marking the cut):
//   "Archive path is not safe: {name}": a NUL or a colon anywhere (a drive, a stream name), a
//     leading separator, or a ".." above the top;
//   "Archive path is empty: {name}": no part is left;
//   "Archive path is too long: {n} bytes > 4096: {name}" and
//   "Archive path has a name too long: {n} bytes > 255: {name}".
Result<PackPath> read_pack_path(std::string_view name);

}  // namespace vornic::core
