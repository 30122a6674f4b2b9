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
// The longest place (the instance folder, "/" and the path) a pack file may have: the system
// opens at most 4,095 bytes by name, and a file is written through a temporary name beside it
// (".download-{pid}-{n}.tmp", up to 42 bytes more), an update's archive through its staging folder
// (".update-staging/{n}/", fewer).
inline constexpr std::size_t kMaxPackPlaceBytes = 4095 - 42;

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
//   "Archive path is not safe: {name}": a NUL, a leading separator, a drive ("C:", "C:x") as the
//     name's start or the path's first part, or a ".." above the top (an inner colon is part of
//     a name, as the system and archive tools take it);
//   "Archive path is empty: {name}": no part is left;
//   "Archive path is too long: {n} bytes > 4096: {name}" and
//   "Archive path has a name too long: {n} bytes > 255: {name}".
Result<PackPath> read_pack_path(std::string_view name);

// Where the entry `name` lies below a folder of its pack (an overrides folder, a DLC's
// ".minecraft"), read as read_pack_path reads it: empty when it lies elsewhere, or is the folder
// itself. A name aimed at the folder (its parts as written begin with all of the folder's) is
// refused where it cannot be read (read_pack_path's text), climbs out of the folder or starts with
// a drive below it ("Archive path is not safe: {name}"), so that no route places or drops what
// another would; one aimed elsewhere ("pack/" or "pack/x" beside "pack/overrides") is left to
// whatever reads that part of the pack.
Result<std::optional<PackPath>> read_pack_path_below(std::string_view name, const PackPath& folder);

// A path a record holds (a manifest's, a journal's, a DLC's state or layer record), read as
// read_pack_path reads it, with its texts: what one step placed, the next lists, judges and removes.
Result<std::filesystem::path> read_recorded_pack_path(std::string_view name);

// Whether the pack file `relative` (a PackPath's text) fits its place in `instance_dir`, judged
// before anything is downloaded or written: "Archive path is too long in the instance folder:
// {n} bytes > 4053: {relative}" where the instance folder, "/" and the path take {n} bytes.
Result<void> check_pack_place(const std::filesystem::path& instance_dir, std::string_view relative);

}  // namespace vornic::core
