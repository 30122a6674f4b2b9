#pragma once
// What becomes of the contents a DLC must not lose: the backups a leaving DLC still holds (the
// instance's own files it overwrote whose places are taken now, by another DLC or by the
// player's edit), and the player's content found where a DLC is about to write. Without this they
// would go with the DLC folder, or under the DLC's file, and be lost. Of two DLCs' backups of one
// file, the one made later holds the player's newer content; their modification times tell which,
// and mark a backup of another DLC's content.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-packs/dlc_state.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

class DlcJournal;

// A content set aside beside its file: an original whose place the player's content holds, or
// the player's content a DLC is about to write over.
struct SetAsideOriginal {
  std::string path;                  // the file, relative to the instance directory
  std::filesystem::path moved_to;    // "<file>.before-dlc-<id>" (".1", ".2", ... when taken)
};

// "<file>.before-dlc-<id>", or that name with ".1", ".2", ... when something is there already.
std::filesystem::path dlc_set_aside_path(const std::filesystem::path& target, std::string_view dlc_id);

// The log line for a content set aside beside its file.
std::string dlc_set_aside_line(const SetAsideOriginal& kept, std::string_view dlc_id);

// For each backup left in the folder of the checked id `dlc_id` (run after the files of
// `leaving`, its state, were taken out and the free places restored): when another DLC, enabled
// or disabled, wrote what the place holds now, the backup passes to that DLC, replacing its
// backup of the leaving DLC's own content (so removing, disabling and enabling the DLCs in any
// order ends with the original); a backup that holds what a remaining DLC's package holds for
// the place is no one's to keep and goes with the folder; otherwise it is moved beside the file
// as "<file>.before-dlc-<id>". A backup that cannot be settled safely fails the call (the DLC
// folder must then stay): "保留实例原文件失败 {path}: {e}".
Result<std::vector<SetAsideOriginal>> settle_leftover_dlc_backups(const std::filesystem::path& instance_dir,
                                                                  std::string_view dlc_id,
                                                                  const InstalledDlcState& leaving,
                                                                  const platform::LogSink& log = {});

// Marks `backup`, the backup of `path` (relative to the instance) that the DLC `dlc_id` has just
// made. A content that another enabled DLC placed (`of_dlc_content`) gets the epoch as its
// modification time (dlc_backup_holds_dlc_content); the player's content becomes the latest of the
// path's backups, its time after every other DLC's backup of the path, however coarse the clock.
// "备份实例文件失败 {path}: {e}".
Result<void> mark_new_dlc_backup(const std::filesystem::path& instance_dir, std::string_view dlc_id,
                                 const std::string& path, const std::filesystem::path& backup, bool of_dlc_content);

// True when `backup` was made of a content that another enabled DLC had placed: it goes back in
// place only while a DLC that lists it there is enabled.
bool dlc_backup_holds_dlc_content(const std::filesystem::path& backup);

// The backup of `path` that another DLC than `dlc_id` made after `backup` and that holds none of
// the contents `dlc_contents` (path, sha256) lists: the player's newer content, which goes back in
// place before `backup` does. The latest such, or none.
std::optional<std::filesystem::path> later_players_backup(
    const std::filesystem::path& instance_dir, std::string_view dlc_id, const std::string& path,
    const std::filesystem::path& backup, const std::set<std::pair<std::string, std::string>>& dlc_contents);

// (path, sha256) of every file that a DLC's state lists, `dlc_id`'s included.
std::set<std::pair<std::string, std::string>> every_dlc_content(const std::filesystem::path& instance_dir,
                                                                std::string_view dlc_id);

// For each of `files` (what `dlc_id` placed and no longer does: a disable's files, or those an
// update drops) whose backup `dlc_id` still holds, as the place was taken: when another enabled DLC
// placed the very same bytes there, that DLC now holds the file, and the backup passes to it
// unless it holds one of its own (it skipped its backup for `dlc_id`'s sake); else, when another
// DLC wrote over the file and holds `dlc_id`'s content as its backup, the backup takes that one's
// place (what `dlc_id` kept stood there before its file). Without this the original would never
// come back. Each move is noted in `journal` first.
// "保留实例原文件失败 {path}: {e}", and the journal's texts.
Result<void> pass_backups_of_files_left(const std::filesystem::path& instance_dir, std::string_view dlc_id,
                                        const std::vector<InstalledDlcFile>& files, const platform::LogSink& log,
                                        DlcJournal& journal);

// Before `dlc_id` replaces its backup `backup` of `path` (the player's content) with `placed`,
// what another enabled DLC placed there since: the player's content was there before that DLC
// wrote, so it passes to that DLC when it holds no backup of the path. When it holds one of the
// player's content, the older of the two goes beside the file (as the backup does when no
// enabled DLC lists `placed` there) (dlc_set_aside_path, with the line
// of dlc_set_aside_line once the change is kept) and the newer stays that DLC's backup. Each step
// is noted in `journal` first. "保留实例原文件失败 {path}: {e}", and the journal's texts.
Result<void> hand_down_players_backup(const std::filesystem::path& instance_dir, std::string_view dlc_id,
                                      const std::string& path, const std::filesystem::path& backup,
                                      const std::string& placed, DlcJournal& journal);

// Deletes the backups other DLCs than `dlc_id` made of a DLC's content (dlc_backup_holds_dlc_content)
// that no DLC's package holds any more (`gone`: path and sha256 of what a removal or an update of
// `dlc_id` takes away, none of which `dlc_id`'s own state lists after it; a pair that another
// state still lists is kept): they would bring a removed DLC's file back, or be set aside as the
// player's. A backup of the player's own content with the same bytes stays. Paths that would leave
// a backup folder are passed over. Each deletion is noted first in `journal` when one is given,
// whose failure is the only one; a backup that cannot be deleted stays.
Result<void> forget_backups_of_gone_content(const std::filesystem::path& instance_dir, std::string_view dlc_id,
                                            const std::set<std::pair<std::string, std::string>>& gone,
                                            const platform::LogSink& log = {}, DlcJournal* journal = nullptr);

}  // namespace vornic::packs
