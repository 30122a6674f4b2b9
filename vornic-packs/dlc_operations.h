#pragma once
// Install, update, enable, disable and remove of one DLC in one instance. The caller holds the
// instance's lock. Each answers with the install result record. Every path is built from the
// requested id once checked, never from the id a state file records. Before a DLC writes over a
// file, what the file holds is kept (extract_dlc_files): in the DLC's backups, or beside the file
// with a line on `log`. Each first finishes, completes or undoes what a killed process left
// unfinished in the instance (recover_unfinished_dlc_changes); an install, an update or an enable
// either completes or is undone, a disable or a removal is completed once it began (DlcJournal).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/log_sink.h"
#include "vornic-core/http_client.h"
#include "vornic-packs/dlc_change_faults.h"
#include "vornic-packs/dlc_package.h"
#include "vornic-packs/records.h"

namespace vornic::packs {

struct DlcInstallRequest {
  std::string dlc_id;  // as the page sent it
  std::string download_url;
  std::optional<std::string> sha256;
  bool must_be_installed = false;  // an update: the DLC's state must be readable
  std::uint64_t now = 0;           // Unix seconds, for installed_at
};

// Downloads to a temporary name in the DLC folder (progress 0 to 60, label "DLC 文件"), checks
// digest, metadata, id, compatibility and the listing, and only then replaces "package.zip".
// Then copies the files (backing up what they overwrite), removes the files the previous version
// had and this one lacks (digest-guarded), putting back what they had overwritten, and the
// backups other DLCs hold of what the previous version wrote and this one does not, and writes
// the state last. A failure at any step leaves the instance, the package and the state as they
// were, with the step's text.
Result<DownloadModpackResult> install_dlc_package(const core::HttpClient& client, ProgressSink& events,
                                                  const DlcInstance& instance, const DlcInstallRequest& request,
                                                  const platform::LogSink& log = {}, const DlcChangeFaults& faults = {});

// Enable copies the files again from the cached package (a failure undoes it, as an install's);
// disable writes the disabled state, then deletes the files (digest-guarded, files another
// enabled DLC shares are kept) and puts back what they had overwritten; one that stops part-way
// is completed by the next change. Nothing changes when the flag already has the value.
// "缺少 DLC 本地缓存包，无法重新启用".
Result<DownloadModpackResult> set_dlc_enabled(const DlcInstance& instance, const std::string& dlc_id, bool enabled,
                                              const platform::LogSink& log = {}, const DlcChangeFaults& faults = {});

// Deletes the state file, the files as disable does (none when the DLC is disabled: it took them
// out already, and what holds their bytes now is not its to delete), settles the backups whose
// places are taken (settle_leftover_dlc_backups; each original set aside beside its file is
// logged) and the backups other DLCs hold of its content, then deletes the DLC folder; one that
// stops part-way is completed by the next change. "删除 DLC 状态目录失败 {path}: {e}".
Result<DownloadModpackResult> remove_dlc(const DlcInstance& instance, const std::string& dlc_id,
                                         const platform::LogSink& log = {}, const DlcChangeFaults& faults = {});

// Takes up each change that a killed process (or a failure) left recorded in the DLC folders of
// the instance, before anything else changes there: an install, an update or an enable is
// finished when its new state is on disk and undone otherwise; a disable or a removal is
// completed. A line on `log` for each. The caller holds the instance's lock.
// "恢复中断的 DLC 操作失败 {path}: {e}", or the text of the step of a disable or removal that fails.
Result<void> recover_unfinished_dlc_changes(const std::filesystem::path& instance_dir, const platform::LogSink& log);

}  // namespace vornic::packs
