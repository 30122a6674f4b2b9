#pragma once
// DLC folders written by the earlier releases, which kept the player's files a DLC wrote over as
// backups inside the DLC's folder ("backup/<path>"; today's with time marks, the one before
// without) and no layer record. They are read into the record once for the whole instance, before
// its first change: each enabled DLC's files are its layers; a backup holding the bytes an
// installed DLC's package ships for that path is that DLC's, the others are the player's, each
// just under the layer of the DLC that kept it. Two DLCs lie in the order such a backup of one
// DLC's bytes shows, at that path or (when no path says otherwise) at any other, the DLC whose
// bytes the file holds on top; their times order only the rest, this once. A backup whose owner
// cannot be told (a folder without "state.json") is set aside in the DLC's set-aside folder,
// named in the log line, never put in place.

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/log_sink.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

// Where an earlier release kept what the DLC `dlc_id` wrote over.
std::filesystem::path dlc_backup_dir(const std::filesystem::path& instance_dir, std::string_view dlc_id);

// Reads the earlier releases' folders into the layer record (writing it, with the steps that put
// the player's latest content in place where no DLC holds a path, for the next DLC change of the
// layers to do), then deletes their backup folders. Nothing when there is nothing to read.
// `leaving`: the states of DLCs whose folder lost its "state.json" to a removal
// now completed; `disabling`: the DLCs whose disable is now completed. A disabled DLC whose
// folder keeps backups and whose disable was stopped half done (one of these, or one a path of
// which still holds its package's bytes while its backup of the path holds other content: a
// completed disable put the backup back) is read as enabled: its layers are for the disable to
// take away.
// "读取旧版 DLC 备份失败 {path}: {e}", and the layer record's texts.
Result<void> take_up_earlier_dlc_folders(const std::filesystem::path& instance_dir,
                                         const std::map<std::string, InstalledDlcState>& leaving,
                                         const std::set<std::string>& disabling, const platform::LogSink& log);

}  // namespace vornic::packs
