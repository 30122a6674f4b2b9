#pragma once
// Where a pack file's bytes go, for everything that places one: an update's archive files and
// downloads, and both repairs of a failed file. At its path in the instance, unless an enabled
// DLC holds the path: then beneath the DLCs (dlc/dlc_beneath.h), into the kept copy first and its
// layer record after, so the DLC's file stays and what the pack placed shows once the DLC leaves.
// What a path holds for the pack is read, and a pack file removed, the same way. The caller
// holds the instance's lock, and no DLC change is left unfinished (recover_unfinished_dlc_changes).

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
  // in place (none: nothing, a folder, a link, or a file that cannot be read).
  std::optional<std::string> standing(const std::string& rel) const;
  // The first linked folder above `rel` in place, which no removal passes through; none beneath
  // the DLCs, whose kept copies lie in the launcher's own folder.
  std::optional<std::string> link_above(const std::string& rel) const;
  // Where new bytes for `rel` go, relative to the instance: the same place at every call.
  std::filesystem::path place(const std::string& rel);
  // The step that wrote the pack's bytes for `rel` at `place` (what place(rel) gave) tells it
  // so once they are complete there: beneath a DLC the layer record learns of them now, and only
  // then. "写入 DLC 层记录失败 {path}: {e}".
  Result<void> placed(const std::string& rel, const std::filesystem::path& place);
  // The pack's file at `rel` goes: in place, whatever stands there but a folder (a link itself,
  // never what it points at), never through a linked folder; beneath a DLC, the layer (the DLC's
  // file stays). "写入 DLC 层记录失败 {path}: {e}".
  Result<void> remove(const std::string& rel);
  // Writes the layer record where opening it took in the copies a killed update or repair left.
  Result<void> save();

 private:
  std::filesystem::path root_;
  DlcBeneath beneath_;
};

}  // namespace vornic::packs
