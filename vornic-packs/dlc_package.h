#pragma once
// A DLC package: a ZIP with "metadata.json" at its root and the content under ".minecraft/",
// copied to the same places in the instance. Files the DLC overwrites are backed up first and
// put back when it leaves; a file is deleted only while it still holds what the DLC wrote.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-core/json.h"
#include "vornic-packs/dlc_state.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

class DlcJournal;

struct DlcMetadataTargets {
  std::vector<std::string> minecraft;
  std::vector<std::string> loaders;  // read, not checked
  std::vector<std::string> modpack_ids;
};

struct DlcMetadata {
  std::uint32_t format_version = 0;
  std::string id;
  std::string name;
  std::string version;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::string> homepage;
  std::optional<std::string> entry_root;
  std::vector<std::string> removed_files;
  std::optional<DlcMetadataTargets> targets;
};

void read_record(core::json::RecordReader& r, DlcMetadataTargets& out);
void read_record(core::json::RecordReader& r, DlcMetadata& out);

// What of the instance the checks and the result need.
struct DlcInstance {
  std::filesystem::path dir;
  std::string instance_name;
  std::string modpack_id;
  std::string game_version;
};

struct DlcPackageEntry {
  std::string path;        // relative to the instance directory, "/" between components
  std::string entry_name;  // decoded, "/" for "\"
  std::string sha256;
  std::size_t position = 0;  // index of the entry in the archive
};

// A metadata document is a few hundred bytes; a larger one than this is not read.
inline constexpr std::size_t kMaxDlcMetadataBytes = 16 * 1024 * 1024;

// "打开 DLC 压缩包失败: {e}", "读取 DLC 压缩包失败: {e}", "DLC 包缺少 metadata.json",
// "读取 metadata.json 失败: {e}" ("metadata.json is larger than {n} bytes" past
// kMaxDlcMetadataBytes), "解析 metadata.json 失败: {e}".
Result<DlcMetadata> read_dlc_metadata(const std::filesystem::path& package);

// Blank fields, another id (the package's trimmed against `checked_id`, as checked_dlc_id gave
// it; the text names `requested_id` as the request gave it) or targets that exclude the instance.
// "metadata.json 缺少必填字段 id/name/version", "DLC ID 不匹配：期望 {dlcId}，实际 {id}",
// "该 DLC 与当前实例不兼容".
Result<void> check_dlc_metadata(const DlcMetadata& metadata, std::string_view checked_id,
                                std::string_view requested_id, const DlcInstance& instance);

// Every file below ".minecraft/" with its digest, in archive order. Refuses unsafe names (the
// texts of safe_relative_path), launcher state paths and link entries anywhere in the package
// ("DLC 包含不支持的链接条目: {entry}"); "读取 DLC 条目失败: {e}",
// "读取 DLC 文件失败: {e}", "DLC 包缺少 .minecraft/ 目录".
Result<std::vector<DlcPackageEntry>> list_dlc_package_files(const std::filesystem::path& package);

// How extract_dlc_files treats what a target holds before the DLC writes over it.
struct DlcOverwrite {
  std::string dlc_id;  // checked: names the backup folder and the copies set aside
  // Paths where another enabled DLC wrote the very bytes of the new entry: while the target holds
  // them it is not backed up (that DLC keeps them, and its backup, while it is enabled).
  std::set<std::string> no_backup;
  // (path, sha256) of what a DLC package holds: the new entries, the DLC's previous files and
  // every other DLC's. Such content is never set aside.
  std::set<std::pair<std::string, std::string>> dlc_content;
  // (path, sha256) of the files the DLC's previous version placed (none when it was disabled): a
  // target that holds one is the DLC's own earlier content, never its backup (which would bring
  // the DLC's file back when it leaves). Empty on a first install: what is there is the player's.
  std::set<std::pair<std::string, std::string>> own_content;
  // (path, sha256) of every other enabled DLC's files: a backup of such content is marked as one
  // (mark_new_dlc_backup).
  std::set<std::pair<std::string, std::string>> placed_by_others;
  // Paths where another enabled DLC holds a backup of what the DLC's previous version wrote: that
  // DLC wrote over this one's file, so what it placed is never this DLC's to back up.
  std::set<std::string> written_over_own;
};

// Copies the listed entries into the instance, each through a temporary name, never following a
// symbolic link on disk, every step noted in `journal` first. Before a target that is a regular
// file is written over, its content is kept. While the DLC's backup folder holds no backup of
// the path, the content is copied there (and marked, mark_new_dlc_backup), unless it is the
// DLC's own earlier content (`own_content`) or the entry's own bytes that another enabled DLC
// wrote there (`no_backup`). When the folder holds a backup of the path already and another
// enabled DLC placed what is there, not over this DLC's file (`placed_by_others`,
// `written_over_own`), that file becomes the backup (the player's content the backup held goes
// as hand_down_players_backup says). Else a content that
// is neither a DLC's (`dlc_content`), nor the entry's, nor what the backup holds is copied beside
// the file as "<file>.before-dlc-<id>" (dlc_set_aside_path), with the line of dlc_set_aside_line
// once the change is kept, as a removal sets an original aside. A failure leaves the undoing to
// the journal.
// "读取 DLC 文件 {entry_name} 失败: {e}", "创建 DLC 目标目录失败: {e}",
// "创建 DLC 目标文件失败 {path}: {e}", "写入 DLC 文件失败: {entry_name}: {e}",
// "备份实例文件失败 {path}: {e}", and the journal's texts.
Result<std::uint64_t> extract_dlc_files(const std::filesystem::path& package,
                                        const std::filesystem::path& instance_dir,
                                        const std::vector<DlcPackageEntry>& entries, const DlcOverwrite& overwrite,
                                        DlcJournal& journal);

// Deletes the recorded files (only those in `only`, when given) whose content still has the
// recorded digest, unless `kept` (another enabled DLC) lists the same path and digest; each
// deletion noted first in `journal` when one is given. Returns the deleted paths.
// "删除 DLC 文件失败 {path}: {e}".
Result<std::vector<std::string>> delete_dlc_files(const std::filesystem::path& instance_dir,
                                                  const std::vector<InstalledDlcFile>& files,
                                                  const std::optional<std::set<std::string>>& only,
                                                  const std::set<std::pair<std::string, std::string>>& kept,
                                                  DlcJournal* journal = nullptr);

// Moves each backup of the DLC `dlc_id` (checked; only those in `only`, when given) back to its
// place when nothing is there now, each step noted first in `journal` when one is given; a backup
// whose place is taken stays. A backup of another DLC's content (dlc_backup_holds_dlc_content)
// goes back only while an enabled DLC other than `dlc_id` lists it there; else it is dropped, as
// a disabled DLC keeps its files out. When another DLC made a later backup of the same place
// that holds the player's content (later_players_backup), and this one holds no DLC's content,
// that later one goes in place and this one beside it (dlc_set_aside_path) with the line of
// dlc_set_aside_line: on `log` at once without a journal or with one that completes a disable or
// a removal, else once the change is kept.
// "恢复实例文件失败 {path}: {e}".
Result<void> restore_dlc_backups(const std::filesystem::path& instance_dir, std::string_view dlc_id,
                                 const std::optional<std::set<std::string>>& only, DlcJournal* journal = nullptr,
                                 const platform::LogSink& log = {});

}  // namespace vornic::packs
