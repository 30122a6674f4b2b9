#include "vornic-packs/dlc/internal/dlc_set_aside.h"

#include <climits>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/sha.h"
#include "vornic-packs/internal/no_follow_walk.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// `name` cut to `max` bytes with "~" and a digest of `digested` at its end, so two names that
// begin alike stay apart.
std::string cut_with_digest(const std::string& name, std::string_view digested, std::size_t max) {
  const std::string digest = "~" + core::sha_hex(core::DigestKind::Sha256, digested).substr(0, 16);
  return platform::cut_name(name, max - digest.size()) + digest;
}

// `wanted`, or, where its name is longer than its folder allows, the name cut short with a
// digest of the whole name.
fs::path fitted(const fs::path& wanted) {
  const std::string name = wanted.filename().string();
  const std::size_t max = platform::name_max(wanted.parent_path());
  if (name.size() <= max) return wanted;
  return wanted.parent_path() / cut_with_digest(name, name, max);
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

// Room left in a path for the temporary name a copy across file systems writes beside it.
constexpr std::size_t kTempNameRoom = 64;

// True when `relative` can be made under `dir` as it is: the whole path within the system's
// limit, no name on the way longer than its folder takes, and nothing but a folder where a
// folder is needed.
bool makes_whole(const fs::path& dir, const fs::path& relative) {
  if ((dir / relative).string().size() + kTempNameRoom >= PATH_MAX) return false;
  const std::size_t max = platform::name_max(dir);
  for (const fs::path& part : relative) {
    if (part.string().size() > max) return false;
  }
  auto stop = internal::first_not_a_folder(dir, relative.parent_path());
  return !stop || stop->status.type() == fs::file_type::not_found;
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

fs::path dlc_set_aside_root(const fs::path& instance_dir) { return instance_dir / ".quenvar" / "dlc-set-aside"; }

fs::path dlc_set_aside_dir(const fs::path& instance_dir, std::string_view dlc_id) {
  return dlc_set_aside_root(instance_dir) / std::string(dlc_id);
}

fs::path dlc_stow_path(const fs::path& instance_dir, std::string_view dlc_id, const std::string& path) {
  const fs::path dir = dlc_set_aside_dir(instance_dir, dlc_id);
  if (makes_whole(dir, fs::path(path))) return free_name(dir / path);
  // Directly in the folder: the last name, cut where needed, and a digest of the whole path, so
  // two paths that end alike stay apart.
  return free_name(dir / cut_with_digest(fs::path(path).filename().string(), path, platform::name_max(dir)));
}

std::string dlc_stow_reason_link() { return "无法写入该位置（路径中有符号链接）"; }

std::string dlc_stow_reason_refused(const std::string& error) { return fmt::format("无法写入该位置（{}）", error); }

std::string dlc_stow_line(const std::string& path, const fs::path& moved_to, std::string_view why) {
  return fmt::format("[DLC] {}: {}；原内容已保留在 {}", path, why, moved_to.string());
}

}  // namespace vornic::packs
