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

namespace {

// The failed instances of one cleanup: their names, and the folders set aside for removal.
struct FailedInstances {
  std::vector<std::string> names;
  std::vector<fs::path> aside;
};

// The instances of this launcher whose own folder looks incompletely downloaded and that no
// install, update, repair or launch holds (only tried, as the store is held); with `delete_dirs`
// each folder is moved aside under the store's lock, its tree removed after the answer, and an
// instance whose folder cannot be moved is passed over.
FailedInstances find_failed_instances(ConfigStore& store, const fs::path& modpacks, const AppConfig& config,
                                      vornic::platform::PathLocks& locks, bool delete_dirs) {
  FailedInstances found;
  for (const Instance& inst : config.instances) {
    if (config_internal::belongs_to_other_launcher(inst)) continue;
    auto dir = incomplete_instance_folder(modpacks, config, inst);
    if (!dir) continue;
    auto in_use = locks.try_lock(*dir);
    if (!in_use) continue;
    if (delete_dirs) {
      auto moved = set_folder_aside(modpacks, *dir);
      if (!moved) {
        config_internal::log_line(store.log(),
                                  fmt::format("删除实例目录 {} 失败: {}", config_internal::path_text(*dir), moved.error()));
        continue;
      }
      found.aside.push_back(*moved);
    }
    found.names.push_back(inst.instance_name);
  }
  return found;
}

// Drops the records of the named instances and saves; a failed save leaves them for next time.
void drop_instance_records(ConfigStore& store, AppConfig& config, const std::vector<std::string>& names) {
  std::size_t before = config.instances.size();
  std::erase_if(config.instances, [&](const Instance& i) {
    return std::find(names.begin(), names.end(), i.instance_name) != names.end();
  });
  if (config.instances.size() != before) (void)store.save(config);
}

}  // namespace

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
  auto lock = store.lock();
  AppConfig config = store.read_raw().value_or(default_app_config(store.paths()));
  FailedInstances failed = find_failed_instances(store, *modpacks, config, locks, delete_dirs);
  // The answer does not depend on the save.
  if (delete_dirs && !failed.names.empty()) drop_instance_records(store, config, failed.names);
  lock.unlock();
  for (const fs::path& tree : failed.aside) store.set_aside_removals().remove_later(*modpacks, tree, removal);
  for (const std::string& n : failed.names) processed.push_back(n);
  return answer();
}

}  // namespace quenvar
