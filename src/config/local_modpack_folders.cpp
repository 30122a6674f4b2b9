#include "src/config/local_modpack_folders.h"

#include <algorithm>
#include <optional>
#include <string>

#include "src/config/folder_rules.h"
#include "src/config/game_content.h"
#include "src/config/internal/fs.h"
#include "src/config/internal/text.h"
#include "src/config/modpack_folder_metadata.h"
#include "src/config/set_aside_folders.h"
#include "vornic-core/text.h"

namespace quenvar {

namespace fs = std::filesystem;
using config_internal::is_blank;

namespace {

// The group a folder without a readable metadata file belongs to, judged from the configuration.
std::optional<Modpack> configured_group_of(const std::string& folder_name,
                                           const std::vector<fs::path>& subdirs,
                                           const std::vector<Modpack>& groups,
                                           const std::vector<Instance>& instances) {
  for (const Modpack& g : groups) {
    if ((!is_blank(g.name) && sanitize_folder_name(g.name) == folder_name) ||
        (!is_blank(g.id) && sanitize_folder_name(g.id) == folder_name)) {
      return g;
    }
  }
  for (const Instance& inst : instances) {
    if (is_blank(inst.modpack_id)) continue;
    bool inside = std::any_of(subdirs.begin(), subdirs.end(), [&](const fs::path& p) {
      return config_internal::path_text(p.filename()) == inst.instance_name;
    });
    if (!inside) continue;
    for (const Modpack& g : groups) {
      if (g.id == inst.modpack_id) return g;
    }
    return Modpack{inst.modpack_id, is_blank(inst.name) ? folder_name : inst.name, ""};
  }
  return std::nullopt;
}

}  // namespace

bool is_marked_group_folder(const fs::path& entry) {
  if (config_internal::path_text(entry.filename()) == kLinkGroupFolder) return true;
  return config_internal::exists(modpack_metadata_path(entry));
}

std::vector<LocalModpackFolder> list_local_modpack_folders(const fs::path& modpacks_dir,
                                                           const std::vector<Modpack>& groups,
                                                           const std::vector<Instance>& instances) {
  std::vector<LocalModpackFolder> result;
  for (const fs::directory_entry& entry : config_internal::list_dir_sorted(modpacks_dir)) {
    std::error_code ec;
    if (!entry.is_directory(ec)) continue;
    std::string name = config_internal::path_text(entry.path().filename());
    if (is_blank(name) || vornic::core::ascii_lower(name) == "logs" || is_set_aside_folder(entry.path())) continue;
    Modpack group;
    if (auto meta = read_modpack_folder_metadata(entry.path())) {
      group.id = is_blank(meta->id) ? "local:" + name : meta->id;
      group.name = is_blank(meta->name) ? name : meta->name;
      group.icon = meta->icon;
    } else {
      std::vector<fs::path> subdirs = list_instance_subdirs(entry.path());
      if (!dir_has_game_content(entry.path()) && subdirs.empty()) continue;
      if (auto known = configured_group_of(name, subdirs, groups, instances)) {
        group = *known;
        // A failed write only means the group is judged again at the next listing. A folder
        // reached through a link is not ours to write into.
        if (!entry.is_symlink(ec)) (void)write_modpack_folder_metadata(entry.path(), group.id, group.name, group.icon);
      } else {
        group = Modpack{"local:" + name, name, ""};
      }
    }
    result.push_back({std::move(group), entry.path()});
  }
  std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
    return vornic::core::ascii_lower(a.modpack.name) < vornic::core::ascii_lower(b.modpack.name);
  });
  return result;
}

std::vector<fs::path> list_instance_subdirs(const fs::path& folder) {
  std::vector<fs::path> result;
  for (const fs::directory_entry& entry : config_internal::list_dir_sorted(folder)) {
    std::error_code ec;
    if (entry.is_directory(ec) && dir_is_non_empty(entry.path()) && dir_has_game_content(entry.path())) {
      result.push_back(entry.path());
    }
  }
  return result;
}

fs::path local_instance_dir(const fs::path& modpacks_dir, std::string_view group_folder_name,
                            std::string_view instance_name) {
  return modpacks_dir / sanitize_folder_name(group_folder_name) / sanitize_folder_name(instance_name);
}

std::string group_folder_name(const Modpack& group) {
  return sanitize_folder_name(is_blank(group.name) ? group.id : group.name);
}

}  // namespace quenvar
