#include "src/config/config_repair.h"

#include <algorithm>

#include <fmt/format.h>

#include "src/config/folder_rules.h"
#include "src/config/game_content.h"
#include "src/config/instance_dirs.h"
#include "src/config/internal/log.h"
#include "src/config/internal/text.h"
#include "src/config/other_launchers.h"
#include "src/other_launchers/pcl2/pcl2_favorites.h"

namespace quenvar {

namespace fs = std::filesystem;
using config_internal::is_blank;

namespace {

std::string first_names(const std::vector<Instance>& instances, std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < std::min(count, instances.size()); ++i) {
    if (i) out += ", ";
    out += config_internal::log_quoted(instances[i].instance_name);
  }
  return out + "]";
}

}  // namespace

void complete_groups(AppConfig& config) {
  for (const Instance& inst : config.instances) {
    if (is_blank(inst.modpack_id) || has_group(config.modpacks, inst.modpack_id)) continue;
    config.modpacks.push_back(Modpack{inst.modpack_id, is_blank(inst.name) ? inst.instance_name : inst.name, ""});
  }
}

void sort_instances_favorites_first(std::vector<Instance>& instances, const std::set<std::string>& favourites) {
  std::stable_partition(instances.begin(), instances.end(),
                        [&](const Instance& i) { return favourites.count(i.instance_name) > 0; });
}

void order_favourites_first(AppConfig& config, const vornic::platform::LogSink& log) {
  std::set<std::string> favourites = read_pcl_favorites(other_launcher_places(config).pcl2_settings_file(), log);
  if (favourites.empty()) {
    config_internal::log_line(log, "[CONFIG] PCL 收藏列表为空，跳过排序");
    return;
  }
  std::size_t matched = std::count_if(config.instances.begin(), config.instances.end(),
                                      [&](const Instance& i) { return favourites.count(i.instance_name) > 0; });
  config_internal::log_line(log, fmt::format("[CONFIG] PCL 收藏排序: {} 个收藏名匹配到 {} 个当前实例（共 {} 个实例）",
                                             favourites.size(), matched, config.instances.size()));
  sort_instances_favorites_first(config.instances, favourites);
  if (matched > 0) {
    config_internal::log_line(log, "[CONFIG] 排序后前 5 个实例: " + first_names(config.instances, 5));
  }
}

bool instance_has_game_files(const AppConfig& config, const Instance& instance) {
  fs::path store(config.paths.modpacks_dir);
  if (dir_has_game_content(locate_instance_dir(store, config, instance))) return true;
  return dir_has_game_content(join_sanitized_folder(store, instance.instance_name));
}

void repair_selections(AppConfig& config, const vornic::platform::LogSink& log) {
  if (!config.modpacks.empty()) {
    const std::string& selected = config.selected_modpack_id;
    if (is_blank(selected) || !has_group(config.modpacks, selected)) {
      config.selected_modpack_id = config.modpacks.front().id;
    }
  }
  if (config.selected_instance_id) {
    for (const Instance& inst : config.instances) {
      if (inst.id != *config.selected_instance_id) continue;
      if (instance_has_game_files(config, inst)) return;
      break;
    }
  }
  std::set<std::string> favourites = read_pcl_favorites(other_launcher_places(config).pcl2_settings_file(), log);
  const Instance* choice = nullptr;
  for (const Instance& inst : config.instances) {
    if (favourites.count(inst.instance_name) && instance_has_game_files(config, inst)) {
      choice = &inst;
      break;
    }
  }
  for (const Instance& inst : config.instances) {
    if (choice) break;
    if (instance_has_game_files(config, inst)) choice = &inst;
  }
  if (!choice && !config.instances.empty()) choice = &config.instances.front();
  config.selected_instance_id = choice ? std::optional<std::uint32_t>(choice->id) : std::nullopt;
}

}  // namespace quenvar
