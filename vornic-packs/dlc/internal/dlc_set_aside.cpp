#include "vornic-packs/dlc/internal/dlc_set_aside.h"

#include <system_error>

#include <fmt/format.h>

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

fs::path free_name(const fs::path& base) {
  fs::path candidate = base;
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    candidate = base;
    candidate += "." + std::to_string(n);
  }
  return candidate;
}

}  // namespace

fs::path dlc_set_aside_path(const fs::path& target, std::string_view dlc_id) {
  fs::path base = target;
  base += ".before-dlc-" + std::string(dlc_id);
  return free_name(base);
}

std::string dlc_set_aside_line(const SetAsideOriginal& kept, std::string_view dlc_id) {
  return fmt::format("[DLC] {} 已被修改，保留当前内容；DLC {} 覆盖前的原文件已移至 {}", kept.path, dlc_id,
                     kept.moved_to.string());
}

fs::path dlc_set_aside_dir(const fs::path& instance_dir, std::string_view dlc_id) {
  return instance_dir / ".quenvar" / "dlc-set-aside" / std::string(dlc_id);
}

fs::path dlc_stow_path(const fs::path& instance_dir, std::string_view dlc_id, const std::string& path) {
  return free_name(dlc_set_aside_dir(instance_dir, dlc_id) / path);
}

std::string dlc_stow_line(const std::string& path, const fs::path& moved_to, std::string_view why) {
  return fmt::format("[DLC] {}: {}；原内容已保留在 {}", path, why, moved_to.string());
}

}  // namespace vornic::packs
