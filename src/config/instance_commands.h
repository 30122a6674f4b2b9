#pragma once
// The page's commands on instances (group list, path, open, delete, partial failures, clean-up)
// and the two operations other subsystems call: the name of an instance id, and recording or
// clearing an instance's partial download failure.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/path_locks.h"
#include "src/bridge/command_result.h"
#include "src/config/config_store.h"
#include "src/bridge/text_result.h"
#include "src/config/set_aside_folders.h"

namespace quenvar {

// Opens a folder with the desktop's default handler; the shell passes GIO's.
using FolderOpener = std::function<tl::expected<void, std::string>(const std::filesystem::path&)>;

// {"modpacks": [groups]}: configured and folder groups, and a group for each instance's group id.
CommandResult get_local_modpacks_command(ConfigStore& store);
// The instance's directory as text (created when missing).
CommandResult get_instance_path(ConfigStore& store, std::uint32_t instance_id);
// null; "打开文件夹失败: {e}" when the opener fails.
CommandResult open_instance_folder(ConfigStore& store, std::uint32_t instance_id, const FolderOpener& opener);
// Removes the instance's own folder (never another launcher's, never a group folder holding
// other instances) and its record; answers the saved document, secrets redacted. Refused with
// "实例 {name} 正在安装、更新、修复或启动，请等待完成后再试" while an install, update, repair, DLC
// change or launch holds the instance.
// Under the configuration's lock the folder is only set aside; `removal` removes it after the
// answer, on the store's remover.
CommandResult delete_instance_command(ConfigStore& store, vornic::platform::PathLocks& locks,
                                      std::uint32_t instance_id,
                                      const SetAsideRemoval& removal = remove_set_aside_tree);
// Deletes the download-failure record and clears the partial failure; null.
CommandResult clear_instance_partial_failure_command(ConfigStore& store, std::uint32_t instance_id);
// With `delete_instance_dir` removes the instance's own folder, else only its failure record;
// clears the partial failure and keeps the record; null. Refused like the delete while the
// instance is in use. The folder is set aside as the delete does, and removed before the answer.
CommandResult discard_partial_instance_command(ConfigStore& store, vornic::platform::PathLocks& locks,
                                               std::uint32_t instance_id, bool delete_instance_dir,
                                               const SetAsideRemoval& removal = remove_set_aside_tree);
// {"processed": [names], "deleted": flag}: instances whose own folder looks incomplete; with
// `delete` those folders and records are removed. An instance in use (an install still filling
// it) is left out. The folders are set aside under the configuration's lock and removed with
// `removal` after the answer, as the delete does.
CommandResult cleanup_error_instances_command(ConfigStore& store, vornic::platform::PathLocks& locks,
                                              bool delete_dirs,
                                              const SetAsideRemoval& removal = remove_set_aside_tree);

// The `instance_name` of the instance with this id in the loaded document; "实例不存在".
TextResult<std::string> instance_name_by_id(ConfigStore& store, std::uint32_t instance_id);

// Count above zero records a partial failure on the first instance with this `instance_name`
// (state "installed", last error "{n} 个文件下载失败，需要补齐"); zero clears it. An unknown
// name is no error. Runs as one configuration update.
TextResult<void> set_instance_partial_failure(ConfigStore& store, const std::string& instance_name,
                                              std::uint64_t failure_count, std::optional<std::string> record_path);

}  // namespace quenvar
