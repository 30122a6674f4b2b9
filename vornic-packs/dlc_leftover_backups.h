#pragma once
// What becomes of the backups a leaving DLC still holds: the instance's own files it overwrote
// whose places are taken now, by another DLC or by the player's edit. Without this they would go
// with the DLC folder and the player's original would be lost.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-packs/dlc_state.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

// An original set aside beside its file because the player's content holds the place.
struct SetAsideOriginal {
  std::string path;                  // the file, relative to the instance directory
  std::filesystem::path moved_to;    // "<file>.before-dlc-<id>" (".1", ".2", ... when taken)
};

// For each backup left in the folder of `leaving` (run after its files were taken out and the
// free places restored): when another DLC, enabled or disabled, wrote what the place holds now,
// the backup passes to that DLC, replacing its backup of the leaving DLC's own content (so
// removing, disabling and enabling the DLCs in any order ends with the original); otherwise it is
// moved beside the file as "<file>.before-dlc-<id>". A backup that cannot be settled safely fails the call (the DLC folder
// must then stay): "保留实例原文件失败 {path}: {e}".
Result<std::vector<SetAsideOriginal>> settle_leftover_dlc_backups(const std::filesystem::path& instance_dir,
                                                                  const InstalledDlcState& leaving);

}  // namespace vornic::packs
