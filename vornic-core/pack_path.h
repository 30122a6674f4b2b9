#pragma once
// The one reading of a path a pack names: an archive entry, an index's or a manifest's file path,
// a path recorded from one of those. Every route that lists, checks, extracts, downloads, places,
// records or repairs a pack's file reads its name here, so that what one step accepts the next
// places where it means, and what one refuses none of them writes.

#include <cstddef>
#include <filesystem>
#include <optional>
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

// Where the entry `name` lies below a folder of its pack (an overrides folder, a DLC's
// ".minecraft"), read as read_pack_path reads it: empty when it lies elsewhere, or is the folder
// itself. A name aimed at the folder (its first part as written is the folder's) is refused where
// it cannot be read (read_pack_path's text) or climbs out of the folder ("Archive path is not
// safe: {name}"), so that no route places or drops what another would; one aimed elsewhere is
// left to whatever reads that part of the pack.
Result<std::optional<PackPath>> read_pack_path_below(std::string_view name, const PackPath& folder);

}  // namespace vornic::core
