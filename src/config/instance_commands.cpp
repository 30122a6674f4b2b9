#include "src/config/instance_commands.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/clock.h"
#include "src/config/config_store.h"
#include "src/config/instance_dirs.h"
#include "src/config/internal/fs.h"
#include "src/config/internal/instance_folders.h"
#include "src/config/internal/text.h"
#include "src/config/local_modpack_folders.h"
#include "src/config/secrets.h"
#include "src/config/set_aside_folders.h"

namespace quenvar {

namespace fs = std::filesystem;
using config_internal::is_blank;

namespace {

// "实例 {name} 正在安装、更新、修复或启动，请等待完成后再试": the refusal of the commands that
// change or remove an instance while another operation holds it.
std::string instance_busy_text(const std::string& instance_name) {
  return fmt::format("实例 {} 正在安装、更新、修复或启动，请等待完成后再试", instance_name);
}

Modpack group_for_instance(const Instance& inst) {
  return Modpack{inst.modpack_id, is_blank(inst.name) ? inst.modpack_id : inst.name, ""};
}

// Removes the emptied group folder the instance lay in: only a group folder below the store
// holding nothing but its metadata file, removed file by file so nothing else can go with it.
TextResult<void> remove_emptied_group_folder(const fs::path& store, const fs::path& group) {
  if (!config_internal::is_strictly_inside(store, group) || !config_internal::is_dir(group)) return {};
  std::error_code ec;
  fs::directory_iterator it(group, ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    if (it->path().filename() != ".quenvar-modpack.json") return {};
    if (it->is_directory(ec)) return {};
  }
  auto failed = [&](const std::string& e) {
    return text_error(fmt::format("删除空整合包目录失败 {}: {}", config_internal::path_text(group), e));
  };
  // Both steps walk down from the store without following links, so a group folder swapped for
  // a link meanwhile fails here instead of reaching outside.
  if (auto r = config_internal::remove_tree_below(store, group / ".quenvar-modpack.json"); !r) return failed(r.error());
  if (auto r = config_internal::remove_empty_dir_below(store, group); !r) return failed(r.error());
  return {};
}

// What a delete set aside, to be removed once the configuration's lock is let go.
struct SetAside {
  fs::path store;
  std::optional<fs::path> tree;

  void remove(const SetAsideRemoval& removal, const vornic::platform::LogSink& log) const {
    if (tree) remove_set_aside(store, *tree, removal, log);
  }
};

// Takes an instance's own folder out of its place (into `aside`) and removes its emptied group
// folder; other launchers' instances and folders that are not the instance's own are left alone.
TextResult<void> take_instance_files(const fs::path& store, const AppConfig& config, const Instance& inst,
                                     SetAside& aside) {
  if (config_internal::belongs_to_other_launcher(inst)) return {};
  fs::path dir = choose_instance_dir(store, config, inst);
  if (!config_internal::is_own_instance_folder(store, dir, config) || !config_internal::is_dir(dir)) return {};
  auto moved = set_folder_aside(store, dir);
  if (!moved) return text_error(fmt::format("删除实例目录失败 {}: {}", config_internal::path_text(dir), moved.error()));
  aside = SetAside{store, *moved};
  fs::path group = dir.lexically_normal().parent_path();
  if (group == store.lexically_normal()) return {};
  return remove_emptied_group_folder(store, group);
}

// The delete's work under the configuration's lock: everything but the removal of the tree.
CommandResult delete_instance_locked(ConfigStore& store, vornic::platform::PathLocks& locks,
                                     std::uint32_t instance_id, SetAside& aside) {
  auto lock = store.lock();
  auto config = store.load();
  if (!config) return tl::unexpected(config.error());
  auto modpacks = ensure_modpacks_dir(store.paths());
  if (!modpacks) return tl::unexpected(modpacks.error());
  auto it = std::find_if(config->instances.begin(), config->instances.end(),
                         [&](const Instance& i) { return i.id == instance_id; });
  if (it == config->instances.end()) return text_error(fmt::format("实例 ID {} 不存在", instance_id));
  // Only tried, never waited for, so holding the store meanwhile cannot deadlock with an
  // operation that holds the instance and then calls the store.
  auto in_use = locks.try_lock(choose_instance_dir(*modpacks, *config, *it));
  if (!in_use) return text_error(instance_busy_text(it->instance_name));
  if (auto taken = take_instance_files(*modpacks, *config, *it, aside); !taken) return tl::unexpected(taken.error());
  std::erase_if(config->instances, [&](const Instance& i) { return i.id == instance_id; });
  if (config->selected_instance_id == instance_id) {
    config->selected_instance_id =
        config->instances.empty() ? std::nullopt : std::optional<std::uint32_t>(config->instances.front().id);
  }
  if (auto saved = store.save(*config); !saved) return tl::unexpected(saved.error());
  return to_json_value(redact_secrets(std::move(*config)));
}

}  // namespace

CommandResult get_local_modpacks_command(ConfigStore& store) {
  auto modpacks = ensure_modpacks_dir(store.paths());
  if (!modpacks) return tl::unexpected(modpacks.error());
  AppConfig config = store.load().value_or(AppConfig{});
  std::vector<Modpack> known = config.modpacks;
  for (const Instance& inst : config.instances) {
    if (!is_blank(inst.modpack_id) && !has_group(known, inst.modpack_id)) known.push_back(group_for_instance(inst));
  }
  std::vector<Modpack> result;
  for (const LocalModpackFolder& f : list_local_modpack_folders(*modpacks, known, config.instances)) {
    result.push_back(f.modpack);
  }
  for (const Instance& inst : config.instances) {
    if (is_blank(inst.modpack_id) || has_group(result, inst.modpack_id)) continue;
    auto it = std::find_if(known.begin(), known.end(), [&](const Modpack& g) { return g.id == inst.modpack_id; });
    result.push_back(it != known.end() ? *it : group_for_instance(inst));
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Modpack& m : result) list.push_back(to_json_value(m));
  nlohmann::ordered_json answer;
  answer["modpacks"] = std::move(list);
  return answer;
}

CommandResult get_instance_path(ConfigStore& store, std::uint32_t instance_id) {
  auto dir = resolve_instance_dir(store, instance_id);
  if (!dir) return tl::unexpected(dir.error());
  return nlohmann::ordered_json(config_internal::path_text(*dir));
}

CommandResult open_instance_folder(ConfigStore& store, std::uint32_t instance_id, const FolderOpener& opener) {
  auto dir = resolve_instance_dir(store, instance_id);
  if (!dir) return tl::unexpected(dir.error());
  if (auto opened = opener(*dir); !opened) return text_error("打开文件夹失败: " + opened.error());
  return nlohmann::ordered_json(nullptr);
}

CommandResult delete_instance_command(ConfigStore& store, vornic::platform::PathLocks& locks,
                                      std::uint32_t instance_id, const SetAsideRemoval& removal) {
  SetAside aside;
  CommandResult answer = delete_instance_locked(store, locks, instance_id, aside);
  // Whatever the answer, a folder once set aside goes: the instance is no longer in its place.
  // The answer does not wait for it: a large tree takes seconds, in which the page would still
  // show the instance and could save it back.
  if (aside.tree) store.set_aside_removals().remove_later(aside.store, *aside.tree, removal);
  return answer;
}

CommandResult clear_instance_partial_failure_command(ConfigStore& store, std::uint32_t instance_id) {
  auto dir = resolve_instance_dir(store, instance_id);
  if (!dir) return tl::unexpected(dir.error());
  if (auto r = config_internal::delete_failure_record(*dir); !r) return tl::unexpected(r.error());
  auto name = instance_name_by_id(store, instance_id);
  if (!name) return tl::unexpected(name.error());
  if (auto r = set_instance_partial_failure(store, *name, 0, std::nullopt); !r) return tl::unexpected(r.error());
  return nlohmann::ordered_json(nullptr);
}

CommandResult discard_partial_instance_command(ConfigStore& store, vornic::platform::PathLocks& locks,
                                               std::uint32_t instance_id, bool delete_instance_dir,
                                               const SetAsideRemoval& removal) {
  SetAside aside;
  CommandResult answer = [&]() -> CommandResult {
    // The store's lock first, the instance's only tried: see delete_instance_command.
    auto lock = store.lock();
    auto dir = resolve_instance_dir(store, instance_id);
    if (!dir) return tl::unexpected(dir.error());
    auto name = instance_name_by_id(store, instance_id);
    if (!name) return tl::unexpected(name.error());
    auto in_use = locks.try_lock(*dir);
    if (!in_use) return text_error(instance_busy_text(*name));
    bool removable = false;
    fs::path store_dir;
    if (delete_instance_dir && config_internal::exists(*dir)) {
      auto stored = store.read_raw();
      auto modpacks = ensure_modpacks_dir(store.paths());
      if (stored && modpacks) {
        store_dir = *modpacks;
        auto inst = std::find_if(stored->instances.begin(), stored->instances.end(),
                                 [&](const Instance& i) { return i.id == instance_id; });
        removable = inst != stored->instances.end() && !config_internal::belongs_to_other_launcher(*inst) &&
                    config_internal::is_own_instance_folder(*modpacks, *dir, *stored);
      }
    }
    if (removable) {
      auto moved = set_folder_aside(store_dir, *dir);
      if (!moved) return text_error("删除失败实例目录失败: " + moved.error());
      aside = SetAside{store_dir, *moved};
    } else if (auto r = config_internal::delete_failure_record(*dir); !r) {
      return tl::unexpected(r.error());
    }
    if (auto r = set_instance_partial_failure(store, *name, 0, std::nullopt); !r) return tl::unexpected(r.error());
    return nlohmann::ordered_json(nullptr);
  }();
  aside.remove(removal, store.log());
  return answer;
}

TextResult<std::string> instance_name_by_id(ConfigStore& store, std::uint32_t instance_id) {
  auto config = store.load();
  if (!config) return tl::unexpected(config.error());
  for (const Instance& inst : config->instances) {
    if (inst.id == instance_id) return inst.instance_name;
  }
  return text_error("实例不存在");
}

TextResult<void> set_instance_partial_failure(ConfigStore& store, const std::string& instance_name,
                                              std::uint64_t failure_count, std::optional<std::string> record_path) {
  auto updated = store.update([&](AppConfig& config) -> TextResult<ConfigEdit> {
    auto it = std::find_if(config.instances.begin(), config.instances.end(),
                           [&](const Instance& i) { return i.instance_name == instance_name; });
    if (it == config.instances.end()) return ConfigEdit::Unchanged;
    if (failure_count > 0) {
      it->install_state = InstallState::Installed;
      it->install_progress.reset();
      it->last_error = fmt::format("{} 个文件下载失败，需要补齐", failure_count);
      it->partial_failure = InstancePartialFailure{failure_count, record_path, vornic::platform::unix_time_secs()};
    } else {
      it->partial_failure.reset();
      if (it->install_state == InstallState::Error) {
        it->install_state = InstallState::Installed;
        it->last_error.reset();
      }
    }
    return ConfigEdit::Changed;
  });
  if (!updated) return tl::unexpected(updated.error());
  return {};
}

}  // namespace quenvar
