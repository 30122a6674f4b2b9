#pragma once
// Guards for deleting instance folders: a folder is removed only when it is an instance's own
// folder below the store, never a group folder that holds other instances, never the store,
// and never another launcher's folder.

#include <filesystem>

#include "src/config/app_config.h"
#include "src/bridge/text_result.h"

namespace quenvar::config_internal {

// A direct sub-folder of the store that is a group's folder: it has a group metadata file, it
// is a configured group's folder or the link group's, or it holds instance folders without
// being an instance.
bool is_group_folder(const std::filesystem::path& store, const std::filesystem::path& dir,
                     const AppConfig& config);

// Strictly below the store and not a group folder.
bool is_own_instance_folder(const std::filesystem::path& store, const std::filesystem::path& dir,
                            const AppConfig& config);

// Instances of these groups live in other launchers' folders, which are never deleted.
bool belongs_to_other_launcher(const Instance& instance);

// Removes ".quenvar-download-failures.json" directly in the folder when present:
// "删除失败文件记录失败: {e}".
TextResult<void> delete_failure_record(const std::filesystem::path& instance_dir);

}  // namespace quenvar::config_internal
