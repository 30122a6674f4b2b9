#include "src/config/internal/instance_folders.h"

#include <algorithm>
#include <system_error>

#include "src/config/game_content.h"
#include "src/config/internal/fs.h"
#include "src/config/local_modpack_folders.h"

namespace quenvar::config_internal {

namespace fs = std::filesystem;

namespace {

fs::path normal(const fs::path& p) {
  fs::path n = p.lexically_normal();
  return n.has_filename() ? n : n.parent_path();
}

}  // namespace

bool is_group_folder(const fs::path& store, const fs::path& dir, const AppConfig& config) {
  fs::path d = normal(dir);
  if (d.parent_path() != normal(store)) return false;
  if (is_marked_group_folder(d)) return true;
  std::string name = path_text(d.filename());
  if (std::any_of(config.modpacks.begin(), config.modpacks.end(),
                  [&](const Modpack& g) { return group_folder_name(g) == name; })) {
    return true;
  }
  return !dir_has_game_content(d) && !list_instance_subdirs(d).empty();
}

bool is_own_instance_folder(const fs::path& store, const fs::path& dir, const AppConfig& config) {
  return !has_nul(dir) && is_strictly_inside(store, dir) && !is_group_folder(store, dir, config);
}

bool belongs_to_other_launcher(const Instance& instance) {
  return instance.modpack_id == "pcl2" || instance.modpack_id == "prism";
}

TextResult<void> delete_failure_record(const fs::path& instance_dir) {
  fs::path record = instance_dir / ".quenvar-download-failures.json";
  std::error_code ec;
  fs::file_status st = fs::symlink_status(record, ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return {};
  fs::remove(record, ec);
  if (ec) return text_error("删除失败文件记录失败: " + ec.message());
  return {};
}

}  // namespace quenvar::config_internal
