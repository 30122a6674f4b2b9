#pragma once
// Where an instance's folder lies, and the lookup of an instance id to its existing directory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "src/config/app_config.h"
#include "src/bridge/text_result.h"
#include "src/other_launchers/other_launcher_places.h"

namespace quenvar {

class ConfigStore;

// A Prism instance's folder and the Prism root holding it (the first that does); none for an
// instance of another group, or without a Prism root.
std::optional<PrismInstancePlace> locate_prism_instance(const AppConfig& config, const Instance& instance);

// By the instance's group: PCL2's versions folder, the game folder inside Prism's instance folder
// (locate_prism_instance), else the group's folder in the store (`modpacks_dir`). Never fails;
// listing the store may write a group folder's metadata file.
std::filesystem::path locate_instance_dir(const std::filesystem::path& modpacks_dir, const AppConfig& config,
                                          const Instance& instance);

// The located directory when it exists, else the flat one (store / sanitized instance name)
// when that exists, else the located one.
std::filesystem::path choose_instance_dir(const std::filesystem::path& modpacks_dir, const AppConfig& config,
                                          const Instance& instance);

// Creates the directory (with parents) when nothing exists there: "创建实例目录失败: {e}".
TextResult<std::filesystem::path> ensure_instance_dir(const std::filesystem::path& dir);

// The launcher's directories and the store (`paths.modpacks_dir`), created when missing:
// "创建整合包目录失败: {e}".
TextResult<std::filesystem::path> ensure_modpacks_dir(const LauncherPaths& paths);

// The failure of an operation that waited for the instance's lock and found its folder gone: the
// instance was deleted meanwhile, and nothing may write it again.
inline constexpr std::string_view kInstanceDeleted = "实例目录不存在，实例可能已被删除";

// Asked once the instance's lock is held: kInstanceDeleted when its folder `dir` is no longer a
// folder (a delete ran while the lock was awaited).
TextResult<void> check_instance_not_deleted(const std::filesystem::path& dir);

// The instance's directory, existing, found through the raw record of `store`. "读取实例配置失败",
// "实例 ID {id} 不存在", or the creation errors above.
TextResult<std::filesystem::path> resolve_instance_dir(ConfigStore& store, std::uint32_t instance_id);

// resolve_instance_dir for an operation that found the instance's record when it began: a record
// gone since was taken by a delete, so kInstanceDeleted, and nothing is made.
TextResult<std::filesystem::path> resolve_found_instance_dir(ConfigStore& store, std::uint32_t instance_id);

}  // namespace quenvar
