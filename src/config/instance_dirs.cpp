/*
 * Works out where an instance's folder lies and makes sure it exists. locate_instance_dir picks
 * the place by the instance's group id. "pcl2" and "prism" map into other launchers' folders. A
 * group with a listed local folder uses that folder. Any other group gets a path built from a
 * group folder name. choose_instance_dir prefers whichever of that path or the flat path under the
 * store already exists. resolve_instance_dir and resolve_found_instance_dir run this choice under
 * the store's lock and create the folder.
 */
#include "src/config/instance_dirs.h"

#include <system_error>

#include <fmt/format.h>

#include "src/config/config_store.h"
#include "src/config/folder_rules.h"
#include "src/config/internal/fs.h"
#include "src/config/internal/text.h"
#include "src/config/launcher_dirs.h"
#include "src/config/local_modpack_folders.h"
#include "src/config/other_launchers.h"

namespace quenvar {

namespace fs = std::filesystem;
using config_internal::is_blank;

std::optional<PrismInstancePlace> locate_prism_instance(const AppConfig& config, const Instance& instance) {
  // Only group id "prism" is looked up. The instance name is sanitised by the same folder rule, so
  // it matches the folder name.
  if (instance.modpack_id != "prism") return std::nullopt;
  return find_prism_instance(other_launcher_places(config), sanitize_folder_name(instance.instance_name));
}

fs::path locate_instance_dir(const fs::path& modpacks_dir, const AppConfig& config, const Instance& instance) {
  std::string folder = sanitize_folder_name(instance.instance_name);
  // A "pcl2" instance gets its sanitised name under the PCL2 versions folder, whether or not that
  // folder exists.
  if (instance.modpack_id == "pcl2") return other_launcher_places(config).pcl2_versions_dir() / folder;
  if (auto prism = locate_prism_instance(config, instance)) return prism_game_dir(prism->folder);
  // The first local folder whose group id matches wins.
  for (const LocalModpackFolder& f : list_local_modpack_folders(modpacks_dir, config.modpacks, config.instances)) {
    if (f.modpack.id == instance.modpack_id) return f.folder / folder;
  }
  std::string group_folder;
  // Only the first group with the instance's id is used. If its name is blank, or no such group
  // exists, the fallback applies. For example, group "g1" with name "" and instance name "Pack"
  // gives "Pack".
  for (const Modpack& g : config.modpacks) {
    if (g.id != instance.modpack_id) continue;
    if (!is_blank(g.name)) group_folder = g.name;
    break;
  }
  if (group_folder.empty()) group_folder = is_blank(instance.name) ? instance.modpack_id : instance.name;
  return local_instance_dir(modpacks_dir, group_folder, instance.instance_name);
}

fs::path choose_instance_dir(const fs::path& modpacks_dir, const AppConfig& config, const Instance& instance) {
  fs::path located = locate_instance_dir(modpacks_dir, config, instance);
  // If neither path exists, the located path is returned, so a later create makes the folder
  // there, not at the flat path.
  if (config_internal::exists(located)) return located;
  fs::path flat = join_sanitized_folder(modpacks_dir, instance.instance_name);
  if (config_internal::exists(flat)) return flat;
  return located;
}

TextResult<fs::path> ensure_instance_dir(const fs::path& dir) {
  // A NUL in the path is refused with its own message before any filesystem call.
  if (config_internal::has_nul(dir)) return text_error("创建实例目录失败: path contains a NUL character");
  // An existing entry is returned as is, without checking that it is a directory.
  if (config_internal::exists(dir)) return dir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return text_error("创建实例目录失败: " + ec.message());
  return dir;
}

TextResult<fs::path> ensure_modpacks_dir(const LauncherPaths& paths) {
  // The launcher folders are ensured before the modpacks folder, and a failure there ends the
  // call.
  if (auto r = ensure_launcher_dirs(paths); !r) return tl::unexpected(r.error());
  fs::path store(paths.modpacks_dir);
  if (!config_internal::exists(store)) {
    std::error_code ec;
    fs::create_directories(store, ec);
    if (ec) return text_error("创建整合包目录失败: " + ec.message());
  }
  return store;
}

TextResult<void> check_instance_not_deleted(const fs::path& dir) {
  std::error_code ec;
  // A status error also counts as deleted, because is_directory then reports false.
  if (!fs::is_directory(dir, ec)) return text_error(std::string(kInstanceDeleted));
  return {};
}

namespace {

TextResult<fs::path> resolve_dir(ConfigStore& store, std::uint32_t instance_id, bool found_before) {
  auto modpacks = ensure_modpacks_dir(store.paths());
  if (!modpacks) return tl::unexpected(modpacks.error());
  // The record read and the folder made under one hold of the store: a delete (which removes the
  // folder and the record under it) cannot slip between them and see its folder made again.
  auto lock = store.lock();
  auto config = store.read_raw();
  if (!config) return tl::unexpected(config.error());
  for (const Instance& inst : config->instances) {
    if (inst.id == instance_id) return ensure_instance_dir(choose_instance_dir(*modpacks, *config, inst));
  }
  // A caller that found the instance earlier gets the deleted message. Any other caller gets the
  // "unknown id" message.
  if (found_before) return text_error(std::string(kInstanceDeleted));
  return text_error(fmt::format("实例 ID {} 不存在", instance_id));
}

}  // namespace

TextResult<fs::path> resolve_instance_dir(ConfigStore& store, std::uint32_t instance_id) {
  return resolve_dir(store, instance_id, false);
}

TextResult<fs::path> resolve_found_instance_dir(ConfigStore& store, std::uint32_t instance_id) {
  return resolve_dir(store, instance_id, true);
}

}  // namespace quenvar
