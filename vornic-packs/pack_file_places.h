#pragma once
// Where a pack file's bytes go, for everything that places one: an update's archive files and
// downloads, and both repairs of a failed file. At its path in the instance, unless an enabled
// DLC holds the path: then beneath the DLCs (dlc/dlc_beneath.h), into the kept copy first and its
// layer record after, so the DLC's file stays and what the pack placed shows once the DLC leaves.
// What a path holds for the pack is read the same way. The caller holds the instance's lock, and
// no DLC change is left unfinished (recover_unfinished_dlc_changes).

#include <filesystem>
#include <optional>
#include <string>

#include "vornic-packs/dlc/dlc_beneath.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

class PackFilePlaces {
 public:
  // An instance without DLC layers: every path is its own place.
  explicit PackFilePlaces(std::filesystem::path instance_dir);
  // Reads the DLCs' layer record (DlcBeneath::open's errors).
  static Result<PackFilePlaces> open(const std::filesystem::path& instance_dir);

  // Whether the pack's file at `rel` lies beneath an enabled DLC's.
  bool beneath_dlcs(const std::string& rel) const;
  // The digest of what `rel` holds for the pack: the layer beneath the DLCs, else the plain file
  // in place (none: nothing, a folder, a link).
  std::optional<std::string> standing(const std::string& rel) const;
  // Where new bytes for `rel` go, relative to the instance.
  std::filesystem::path place(const std::string& rel);
  // The bytes for `rel` are complete at place(rel): beneath a DLC the record learns of them now.
  // "写入 DLC 层记录失败 {path}: {e}".
  Result<void> placed(const std::string& rel);
  // Beneath a DLC: nothing of the pack's lies there any more (the DLC's file stays).
  Result<void> remove_beneath(const std::string& rel);
  // What place() handed out for downloads, written into the record.
  Result<void> save();

 private:
  std::filesystem::path root_;
  DlcBeneath beneath_;
};

}  // namespace vornic::packs
