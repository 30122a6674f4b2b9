// cleanup_error_instances_command: finds instances whose own folder looks incompletely
// downloaded and, when asked, removes those folders and records.

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "src/config/config_store.h"
#include "src/config/instance_commands.h"
#include "src/config/instance_dirs.h"
#include "src/config/instance_health.h"
#include "src/config/internal/fs.h"
#include "src/config/internal/instance_folders.h"
#include "src/config/internal/log.h"
#include "src/config/set_aside_folders.h"

namespace quenvar {

namespace fs = std::filesystem;

CommandResult cleanup_error_instances_command(ConfigStore& store, vornic::platform::PathLocks& locks,
                                              bool delete_dirs, const SetAsideRemoval& removal) {
  auto modpacks = ensure_modpacks_dir(store.paths());
  if (!modpacks) return tl::unexpected(modpacks.error());
  nlohmann::ordered_json processed = nlohmann::ordered_json::array();
  auto answer = [&] {
    nlohmann::ordered_json j;
    j["processed"] = processed;
    j["deleted"] = delete_dirs;
    return j;
  };
  if (!config_internal::is_dir(*modpacks)) return answer();
  std::vector<fs::path> aside;
  auto lock = store.lock();
  AppConfig config = store.read_raw().value_or(default_app_config(store.paths()));
  std::vector<std::string> names;
  for (const Instance& inst : config.instances) {
    if (config_internal::belongs_to_other_launcher(inst)) continue;
    auto dir = incomplete_instance_folder(*modpacks, config, inst);
    if (!dir) continue;
    // An install still filling the folder holds it: it is not a failed one. Only tried, as the
    // store is held.
    auto in_use = locks.try_lock(*dir);
    if (!in_use) continue;
    if (!delete_dirs) {
      names.push_back(inst.instance_name);
      continue;
    }
    // Only moved aside under the lock; the trees go after the answer.
    auto moved = set_folder_aside(*modpacks, *dir);
    if (!moved) {
      config_internal::log_line(store.log(),
                                fmt::format("删除实例目录 {} 失败: {}", config_internal::path_text(*dir), moved.error()));
      continue;
    }
    aside.push_back(*moved);
    names.push_back(inst.instance_name);
  }
  if (delete_dirs && !names.empty()) {
    std::size_t before = config.instances.size();
    std::erase_if(config.instances, [&](const Instance& i) {
      return std::find(names.begin(), names.end(), i.instance_name) != names.end();
    });
    // The answer does not depend on the save; a failed save leaves the records for next time.
    if (config.instances.size() != before) (void)store.save(config);
  }
  lock.unlock();
  for (const fs::path& tree : aside) store.set_aside_removals().remove_later(*modpacks, tree, removal);
  for (const std::string& n : names) processed.push_back(n);
  return answer();
}

}  // namespace quenvar
