#include "src/config/instance_sync.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "src/config/folder_rules.h"
#include "src/config/game_content.h"
#include "src/config/internal/fs.h"
#include "src/config/internal/log.h"
#include "src/config/internal/text.h"
#include "src/config/local_modpack_folders.h"
#include "src/config/modpack_version_info.h"
#include "src/config/other_launchers.h"
#include "src/config/set_aside_folders.h"
#include "src/other_launchers/pcl2/pcl2_versions.h"
#include "src/other_launchers/prism/prism_instance.h"

namespace quenvar {

namespace fs = std::filesystem;
using config_internal::is_blank;
using config_internal::LogSink;
using config_internal::path_text;

namespace {

// The highest id plus one (1 for an empty list); an error once ids are used up to 4294967295,
// as a wrapped id would name an existing instance.
TextResult<std::uint32_t> next_instance_id(const std::vector<Instance>& instances) {
  std::uint32_t highest = 0;
  for (const Instance& i : instances) highest = std::max(highest, i.id);
  if (!instances.empty() && highest == std::numeric_limits<std::uint32_t>::max()) {
    return text_error("实例 ID 已达上限 4294967295");
  }
  return instances.empty() ? 1u : highest + 1;
}

using Names = std::vector<std::string>;

bool taken(const Names& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Appends an instance with the next id; false (and a log line) when no id is left.
bool add_instance(AppConfig& config, Instance inst, const LogSink& log) {
  auto id = next_instance_id(config.instances);
  if (!id) {
    config_internal::log_line(
        log, fmt::format("[CONFIG] 跳过实例 {}: {}", config_internal::log_quoted(inst.instance_name), id.error()));
    return false;
  }
  inst.id = *id;
  config.instances.push_back(std::move(inst));
  return true;
}

// An instance of the launcher's own folders, its state from the completeness check.
Instance local_instance(const fs::path& folder, std::string name, std::string group_id,
                        const ModpackVersionInfo& info) {
  Instance inst;
  inst.name = std::move(name);
  inst.version = info.version;
  inst.game_version = info.game_version;
  inst.instance_name = path_text(folder.filename());
  inst.modpack_id = std::move(group_id);
  inst.target_version = info.version;
  inst.last_error = check_instance_files(folder);
  inst.install_state = inst.last_error ? InstallState::Error : InstallState::Installed;
  return inst;
}

// The group another launcher's instances are listed under; its name is also each instance's name.
struct CompatGroup {
  const char* id;
  const char* name;
  const char* icon;
};
constexpr CompatGroup kPcl2Group{"pcl2", "PCL2", "compat:pcl2"};
constexpr CompatGroup kPrismGroup{"prism", "Prism", "compat:prism"};

void ensure_compat_group(AppConfig& config, const CompatGroup& group) {
  for (Modpack& g : config.modpacks) {
    if (g.id == group.id) {
      if (g.icon.empty()) g.icon = group.icon;
      return;
    }
  }
  config.modpacks.push_back(Modpack{group.id, group.name, group.icon});
}

// Adds an instance another launcher installed in its folder `name`; false when no id is left.
bool add_compat_instance(AppConfig& config, const CompatGroup& group, std::string name, std::string version,
                         std::string game_version, const LogSink& log) {
  Instance inst;
  inst.name = group.name;
  inst.version = std::move(version);
  inst.game_version = std::move(game_version);
  inst.instance_name = std::move(name);
  inst.modpack_id = group.id;
  inst.install_state = InstallState::Installed;
  return add_instance(config, std::move(inst), log);
}

void scan_group_folders(AppConfig& config, const fs::path& store, const Modpack& fallback, Names& names,
                        const LogSink& log) {
  std::vector<std::pair<Modpack, fs::path>> targets;
  for (const Modpack& g : config.modpacks) targets.emplace_back(g, store / group_folder_name(g));
  if (targets.empty()) targets.emplace_back(fallback, store);
  for (const auto& [group, folder] : targets) {
    if (!config_internal::is_dir(folder)) continue;
    ModpackVersionInfo info = read_modpack_version_info(group.id);
    for (const fs::directory_entry& entry : config_internal::list_dir_sorted(folder)) {
      std::error_code ec;
      if (!entry.is_directory(ec) || !dir_has_game_content(entry.path())) continue;
      std::string folder_name = path_text(entry.path().filename());
      // Without groups the store itself is scanned: group folders and deleted instances on their
      // way out are none of its instances.
      if (folder == store && (is_marked_group_folder(entry.path()) || is_set_aside_folder(entry.path()))) continue;
      if (taken(names, folder_name)) continue;
      std::string name = is_blank(group.name) ? folder_name : group.name;
      if (add_instance(config, local_instance(entry.path(), name, group.id, info), log)) names.push_back(folder_name);
    }
  }
}

void scan_pcl2(AppConfig& config, const LogSink& log) {
  fs::path versions = other_launcher_places(config).pcl2_versions_dir();
  if (!config_internal::is_dir(versions)) return;
  ensure_compat_group(config, kPcl2Group);
  Names names;
  for (const Instance& i : config.instances) names.push_back(i.instance_name);
  for (const fs::directory_entry& entry : config_internal::list_dir_sorted(versions)) {
    std::error_code ec;
    if (!entry.is_directory(ec)) continue;
    const std::string raw = entry.path().filename().native();
    bool valid = config_internal::is_valid_utf8(raw);
    if (!is_pcl2_version(entry.path(), valid ? raw : std::string())) continue;
    std::string name = config_internal::lossy_utf8(raw);
    if (name.empty() || taken(names, name)) continue;
    Pcl2VersionTexts texts = pcl2_version_texts(entry.path(), valid ? raw : std::string("unknown"));
    if (add_compat_instance(config, kPcl2Group, name, std::move(texts.version), std::move(texts.game_version), log)) {
      names.push_back(name);
    }
  }
}

// Each Prism root in turn: an instance folder whose name an earlier root already gave is that
// root's, as the instance's folder resolves to the first root holding it.
void scan_prism(AppConfig& config, const LogSink& log) {
  Names names;
  for (const Instance& i : config.instances) {
    if (i.modpack_id == "prism") names.push_back(i.instance_name);
  }
  for (const fs::path& root : other_launcher_places(config).prism_roots) {
    const fs::path instances_dir = root / "instances";
    if (!config_internal::is_dir(instances_dir)) continue;
    ensure_compat_group(config, kPrismGroup);
    for (const fs::directory_entry& entry : config_internal::list_dir_sorted(instances_dir)) {
      std::string name = path_text(entry.path().filename());
      std::error_code ec;
      if (name.empty() || name.front() == '.' || !entry.is_directory(ec)) continue;
      fs::path cfg = entry.path() / "instance.cfg";
      fs::path pack = entry.path() / "mmc-pack.json";
      if (!config_internal::is_file(cfg) && !config_internal::is_file(pack)) continue;
      if (taken(names, name)) continue;
      std::string display = read_prism_display_name(cfg).value_or(name);
      PrismVersionTexts texts = prism_version_texts(read_prism_components(pack), display);
      if (add_compat_instance(config, kPrismGroup, name, std::move(texts.version), std::move(texts.game_version), log)) {
        names.push_back(name);
      }
    }
  }
}

bool is_configured_group_folder(const AppConfig& config, const std::string& folder_name) {
  return std::any_of(config.modpacks.begin(), config.modpacks.end(),
                     [&](const Modpack& g) { return group_folder_name(g) == folder_name; });
}

void scan_other_folders(AppConfig& config, const fs::path& store, const Modpack& fallback, Names& names,
                        const LogSink& log) {
  for (const fs::directory_entry& entry : config_internal::list_dir_sorted(store)) {
    if (is_set_aside_folder(entry.path()) || !dir_is_non_empty(entry.path())) continue;
    std::string folder_name = path_text(entry.path().filename());
    if (is_configured_group_folder(config, folder_name)) continue;
    std::vector<fs::path> subdirs = list_instance_subdirs(entry.path());
    // A marked group folder is a group folder whatever it holds: its instances, or nothing to add
    // while none of its folders holds game content (a failed install leaves one empty, or none).
    const bool marked_group = is_marked_group_folder(entry.path());
    if (marked_group && subdirs.empty()) continue;
    if (!marked_group && (dir_has_game_content(entry.path()) || subdirs.empty())) {
      if (taken(names, folder_name)) continue;
      ModpackVersionInfo info =
          is_blank(fallback.id) ? ModpackVersionInfo{} : read_modpack_version_info(fallback.id);
      std::string name = is_blank(fallback.name) ? folder_name : fallback.name;
      if (add_instance(config, local_instance(entry.path(), name, fallback.id, info), log)) names.push_back(folder_name);
      continue;
    }
    std::string group_id = "local:" + folder_name;
    if (!has_group(config.modpacks, group_id)) config.modpacks.push_back(Modpack{group_id, folder_name, ""});
    ModpackVersionInfo info = read_modpack_version_info(group_id);
    for (const fs::path& sub : subdirs) {
      std::string sub_name = path_text(sub.filename());
      if (sub_name.empty() || taken(names, sub_name)) continue;
      if (add_instance(config, local_instance(sub, folder_name, group_id, info), log)) names.push_back(sub_name);
    }
  }
}

}  // namespace


void sync_instances_from_disk(AppConfig& config, const LogSink& log) {
  fs::path store(config.paths.modpacks_dir);
  if (!config_internal::exists(store)) return;
  Modpack fallback;
  if (!config.modpacks.empty()) {
    fallback = config.modpacks.front();
  } else {
    fallback.id = config.selected_modpack_id;
  }
  Names names;
  for (const Instance& i : config.instances) names.push_back(i.instance_name);
  scan_group_folders(config, store, fallback, names, log);
  scan_pcl2(config, log);
  scan_prism(config, log);
  scan_other_folders(config, store, fallback, names, log);
}

}  // namespace quenvar
