#include "vornic-packs/dlc_leftover_backups.h"

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "vornic-core/sha.h"
#include "vornic-packs/internal/no_follow_dirs.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

std::optional<std::string> digest_of(const fs::path& p) {
  if (!is_plain_file(p)) return std::nullopt;
  auto d = core::sha_hex_file(core::DigestKind::Sha256, p);
  return d ? std::optional<std::string>(*d) : std::nullopt;
}

std::optional<std::string> recorded_digest(const InstalledDlcState& state, const std::string& path) {
  for (const InstalledDlcFile& f : state.files) {
    if (f.path == path) return f.sha256;
  }
  return std::nullopt;
}

// The DLC (other than `leaving`) whose content holds `path` now and so takes the original. First
// one whose backup of the place holds what the leaving DLC wrote, enabled or not: that backup
// must become the original, or that DLC would put a removed DLC's file back. Else one without a
// backup there, an enabled one before a disabled one. None when every such DLC keeps something
// else there.
const InstalledDlcState* heir_of(const fs::path& instance_dir, const std::vector<InstalledDlcState>& states,
                                 const InstalledDlcState& leaving, const std::string& path,
                                 const std::optional<std::string>& current) {
  if (!current) return nullptr;
  const std::optional<std::string> leaving_content = recorded_digest(leaving, path);
  const InstalledDlcState* enabled_free = nullptr;
  const InstalledDlcState* disabled_free = nullptr;
  std::error_code ec;
  for (const InstalledDlcState& s : states) {
    if (s.dlc_id == leaving.dlc_id || recorded_digest(s, path) != current) continue;
    // The id names the folder the original would go to: a state from elsewhere may name any.
    if (auto id = checked_dlc_id(s.dlc_id); !id || *id != s.dlc_id) continue;
    const fs::path backup = dlc_backup_dir(instance_dir, s.dlc_id) / path;
    if (fs::exists(fs::symlink_status(backup, ec))) {
      if (leaving_content && digest_of(backup) == leaving_content) return &s;
      continue;
    }
    const InstalledDlcState*& free = s.enabled ? enabled_free : disabled_free;
    if (free == nullptr) free = &s;
  }
  return enabled_free != nullptr ? enabled_free : disabled_free;
}

// "<file>.before-dlc-<id>", or that name with ".1", ".2", ... when something is there already.
fs::path free_name_beside(const fs::path& target, const std::string& id) {
  fs::path base = target;
  base += ".before-dlc-" + id;
  fs::path candidate = base;
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    candidate = base;
    candidate += "." + std::to_string(n);
  }
  return candidate;
}

// Moves `from` to root/relative, creating the folders on the way without passing through a
// symbolic link.
std::optional<std::string> move_no_follow(const fs::path& from, const fs::path& root, const fs::path& relative) {
  auto made = internal::make_dirs_no_follow(root, relative.parent_path());
  if (!made) return made.error().detail + ": " + made.error().path.string();
  std::error_code ec;
  fs::rename(from, root / relative, ec);
  if (ec) return ec.message();
  return std::nullopt;
}

}  // namespace

Result<std::vector<SetAsideOriginal>> settle_leftover_dlc_backups(const fs::path& instance_dir,
                                                                  const InstalledDlcState& leaving) {
  std::vector<SetAsideOriginal> set_aside;
  const fs::path backup_dir = dlc_backup_dir(instance_dir, leaving.dlc_id);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(backup_dir, ec))) return set_aside;
  std::vector<fs::path> backups;
  for (fs::recursive_directory_iterator it(backup_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) backups.push_back(it->path());
  }
  if (ec) return fail(ErrorKind::Io, fmt::format("保留实例原文件失败 {}: {}", backup_dir.string(), ec.message()));
  // A state that cannot be read names no heir: its originals are set aside instead, never lost.
  auto states = read_local_dlc_states(instance_dir);
  const std::vector<InstalledDlcState> none;
  const std::vector<InstalledDlcState>& others = states ? *states : none;

  for (const fs::path& backup : backups) {
    const fs::path relative = backup.lexically_relative(backup_dir);
    const std::string path = relative.generic_string();
    const fs::path target = instance_dir / relative;
    const InstalledDlcState* heir = heir_of(instance_dir, others, leaving, path, digest_of(target));
    if (heir != nullptr) {
      // heir_of chose a backup place that is free or holds the leaving DLC's own content.
      const fs::path heir_backup = dlc_backup_dir(instance_dir, heir->dlc_id) / relative;
      if (auto err = move_no_follow(backup, instance_dir, heir_backup.lexically_relative(instance_dir))) {
        return fail(ErrorKind::Io, fmt::format("保留实例原文件失败 {}: {}", target.string(), *err));
      }
      continue;
    }
    const fs::path beside = free_name_beside(target, leaving.dlc_id);
    if (auto err = move_no_follow(backup, instance_dir, beside.lexically_relative(instance_dir))) {
      return fail(ErrorKind::Io, fmt::format("保留实例原文件失败 {}: {}", target.string(), *err));
    }
    set_aside.push_back({path, beside});
  }
  return set_aside;
}

}  // namespace vornic::packs
