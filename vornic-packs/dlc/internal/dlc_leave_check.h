#pragma once
// What a disable or a removal of a DLC needs of the disk, checked before it begins: once begun it
// is completed, never undone, so one that could not go on would stay recorded and stop every later
// change of the instance until the player found the cause. Every folder its steps write in, make
// or move a file into (the player's folders, the kept copies, the set-aside folder), the layer
// record's folder and the DLC's own folders must stand without a symbolic link among the
// launcher's own folders and take writes, and the package of each lower DLC whose content shows
// again must be readable (one that is not never counts as one that lost the file). A place that
// fails later all the same (a full disk) keeps the change recorded for the next one, as before.

#include <filesystem>
#include <string>

#include "platform/log_sink.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

// For the DLC `dlc_id` (checked, installed) leaving the instance: a disable, or a removal
// (`removal`: its folder goes too). Nothing changes. "无法写入 {path}: {e}；DLC {id} 保持原样",
// "无法读取 DLC {lower} 的缓存包 {path}: {e}；DLC {id} 保持原样", the
// refusal of a linked place (dlc_own_places.h), or the layer record's texts.
Result<void> check_dlc_can_leave(const std::filesystem::path& instance_dir, const std::string& dlc_id, bool removal,
                                 const platform::LogSink& log);

}  // namespace vornic::packs
