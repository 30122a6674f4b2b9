#include "vornic-packs/dlc/internal/dlc_set_aside.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/sha.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// `wanted`, or, where its name is longer than its folder allows, the name cut short with a
// digest of the whole name, so two long names stay apart.
fs::path fitted(const fs::path& wanted) {
  const std::string name = wanted.filename().string();
  const std::size_t max = platform::name_max(wanted.parent_path());
  if (name.size() <= max) return wanted;
  const std::string digest = "~" + core::sha_hex(core::DigestKind::Sha256, name).substr(0, 16);
  return wanted.parent_path() / (platform::cut_name(name, max - digest.size()) + digest);
}

fs::path free_name(const fs::path& base) {
  fs::path candidate = fitted(base);
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    fs::path numbered = base;
    numbered += "." + std::to_string(n);
    candidate = fitted(numbered);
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

std::string dlc_stow_reason_link() { return "无法写入该位置（路径中有符号链接）"; }

std::string dlc_stow_reason_refused(const std::string& error) { return fmt::format("无法写入该位置（{}）", error); }

std::string dlc_stow_line(const std::string& path, const fs::path& moved_to, std::string_view why) {
  return fmt::format("[DLC] {}: {}；原内容已保留在 {}", path, why, moved_to.string());
}

}  // namespace vornic::packs
