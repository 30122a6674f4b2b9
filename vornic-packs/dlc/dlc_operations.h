#pragma once
// Install, update, enable, disable and remove of one DLC in one instance. The caller holds the
// instance's lock. Each answers with the install result record. Every path is built from the
// requested id once checked, never from the id a state file records. Whose each file a DLC
// touches is, and what shows when a DLC leaves, is read from the instance's layer record: a
// DLC's file goes on top of what was there, and when it leaves, what lies below shows again
// (the lower DLC's file, or the player's), unless the player changed the file since, whose
// content then stays. Each change first finishes, completes or undoes what a killed process left
// unfinished in the instance (recover_unfinished_dlc_changes); an install, an update or an enable
// either completes or is undone, a disable or a removal is completed once it began, and so begins
// only once what it needs of the disk is checked (dlc_leave_check.h). Every change, the take-up
// among them, first refuses a link in place of one of the launcher's own folders (dlc_own_places.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/log_sink.h"
#include "vornic-core/http_client.h"
#include "vornic-packs/error.h"
#include "vornic-packs/records.h"

namespace vornic::packs {

// Every command refuses, before anything changes, while a pack update a killed process left
// unfinished has its record in the instance: the update's retry comes first.
inline constexpr std::string_view kUnfinishedUpdateText = "整合包更新被中断，请先重新运行该更新，再更改 DLC";

// What of the instance the checks and the result need.
struct DlcInstance {
  std::filesystem::path dir;
  std::string instance_name;
  std::string modpack_id;
  std::string game_version;
};

// Where a test stops a DLC change as a killed process would, or fails its writes as a full disk
// or a folder the player cannot write would. All are empty in use.
struct DlcChangeFaults {
  // Asked before each step of the change that touches the disk, numbered from 0: false stops the
  // change there and leaves everything as a killed process leaves it.
  std::function<bool(std::size_t step)> proceed;
  // Asked before each block written into a file of the instance: a non-zero error number fails
  // that write with it.
  std::function<int()> write_error;
  // Asked before each line written into the change's journal: a non-zero error number fails that
  // write with it.
  std::function<int()> record_error;
  // Asked before a place of the instance is put back, deleted or set aside (by a leaving DLC, or
  // the undo of a change): a non-zero error number fails that place with it.
  std::function<int(const std::filesystem::path& place)> put_back_error;
  // Told of each file or folder of the change's journal made durable.
  std::function<void(const std::filesystem::path&)> synced;
  // Asked before a file of the instance is moved to another name (a kept copy put back or set
  // aside): a non-zero error number fails that rename with it, as EXDEV where the two names lie
  // on different file systems.
  std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename_error;
};

struct DlcInstallRequest {
  std::string dlc_id;  // as the page sent it
  std::string download_url;
  std::optional<std::string> sha256;
  bool must_be_installed = false;  // an update: the DLC's state must be readable
  std::uint64_t now = 0;           // Unix seconds, for installed_at
};

// Downloads to a temporary name in the DLC folder (progress 0 to 60, label "DLC 文件"), checks
// digest, metadata, id, compatibility and the listing, and only then replaces "package.zip".
// Then copies the files, each on top of the path's layers, takes the layers of the files the
// previous version had and this one lacks away, and writes the state last. A failure at any step
// leaves the instance, the package and the state as they were, with the step's text.
Result<DownloadModpackResult> install_dlc_package(const core::HttpClient& client, ProgressSink& events,
                                                  const DlcInstance& instance, const DlcInstallRequest& request,
                                                  const platform::LogSink& log = {}, const DlcChangeFaults& faults = {});

// Enable copies the files again from the cached package (a failure undoes it, as an install's);
// disable writes the disabled state, then takes the DLC's layers away; one that stops part-way
// is completed by the next change. Nothing changes when the flag already has the value.
// "缺少 DLC 本地缓存包，无法重新启用".
Result<DownloadModpackResult> set_dlc_enabled(const DlcInstance& instance, const std::string& dlc_id, bool enabled,
                                              const platform::LogSink& log = {}, const DlcChangeFaults& faults = {});

// Deletes the state file, takes the DLC's layers away as disable does, then deletes the DLC
// folder; one that stops part-way is completed by the next change. When that next change is the
// removal of the same DLC, it answers as the removal it completed: the version and package of
// the state that removal began from, and the files the completion took out.
// "删除 DLC 状态目录失败 {path}: {e}".
Result<DownloadModpackResult> remove_dlc(const DlcInstance& instance, const std::string& dlc_id,
                                         const platform::LogSink& log = {}, const DlcChangeFaults& faults = {});

// Takes up each change that a killed process (or a failure) left recorded in the instance,
// before anything else changes there: an install, an update or an enable is finished when its
// new state is on disk and undone otherwise; a disable or a removal is completed. DLC folders an
// earlier release wrote are read into the layer record first, once. A line on `log` for each.
// A place the DLC may not write (a symbolic link on the way) is given up, what belonged there
// kept in a folder named in the log; a place that fails for now keeps the change recorded for the
// next call, which answers that place's error. The caller holds the instance's lock.
// "恢复中断的 DLC 操作失败 {path}: {e}", or the text of the step of a disable or removal that fails.
Result<void> recover_unfinished_dlc_changes(const std::filesystem::path& instance_dir, const platform::LogSink& log,
                                            const DlcChangeFaults& faults = {});

}  // namespace vornic::packs
