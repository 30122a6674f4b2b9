#include "vornic-packs/dlc_leftover_backups.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <chrono>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/sha.h"
#include "vornic-packs/dlc_journal.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/os_error.h"
#include "vornic-packs/internal/plain_file_digest.h"
#include "vornic-packs/records.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

std::optional<std::string> recorded_digest(const InstalledDlcState& state, const std::string& path) {
  for (const InstalledDlcFile& f : state.files) {
    if (f.path == path) return f.sha256;
  }
  return std::nullopt;
}

bool enabled_one_lists(const std::vector<OtherDlcState>& others, const std::string& path, const std::string& content) {
  for (const OtherDlcState& other : others) {
    if (other.state.enabled && recorded_digest(other.state, path) == content) return true;
  }
  return false;
}

// True when `backup` and `leaving_backup` both hold the player's content and `backup` was made
// first (mark_new_dlc_backup orders them).
bool older_players_backup(const fs::path& backup, const fs::path& leaving_backup) {
  if (dlc_backup_holds_dlc_content(backup) || dlc_backup_holds_dlc_content(leaving_backup)) return false;
  std::error_code ec;
  const fs::file_time_type kept = fs::last_write_time(backup, ec);
  if (ec) return false;
  const fs::file_time_type leaving = fs::last_write_time(leaving_backup, ec);
  return !ec && kept < leaving;
}

// The DLC (other than the leaving one) that takes the original: first one whose backup of the
// place holds what the leaving DLC wrote, whatever holds the place now. Else one whose content
// holds `path` now: first one whose backup of the place holds what the leaving DLC wrote, enabled or not: that
// backup must become the original, or that DLC would put a removed DLC's file back. Else one
// without a backup there (or with one of a DLC's content that would never come back), an enabled
// one before a disabled one. None when every such DLC keeps
// something else there.
const OtherDlcState* heir_of(const fs::path& instance_dir, const std::vector<OtherDlcState>& others,
                             const InstalledDlcState& leaving, const std::string& path,
                             const std::optional<std::string>& current, const fs::path& leaving_backup) {
  if (!current) return nullptr;
  const std::optional<std::string> leaving_content = recorded_digest(leaving, path);
  const OtherDlcState* enabled_free = nullptr;
  const OtherDlcState* disabled_free = nullptr;
  std::error_code ec;
  // A DLC that wrote over the leaving one's file keeps that file as its backup, whoever wrote
  // over it since: what the leaving DLC kept stood there before, and takes that backup's place.
  for (const OtherDlcState& other : others) {
    const fs::path backup = dlc_backup_dir(instance_dir, other.folder) / path;
    if (leaving_content && fs::exists(fs::symlink_status(backup, ec)) && internal::plain_file_sha256(backup) == leaving_content) return &other;
  }
  for (const OtherDlcState& other : others) {
    if (recorded_digest(other.state, path) != current) continue;
    const fs::path backup = dlc_backup_dir(instance_dir, other.folder) / path;
    if (fs::exists(fs::symlink_status(backup, ec))) {
      const std::optional<std::string> held = internal::plain_file_sha256(backup);
      if (leaving_content && held == leaving_content) return &other;
      // The player's content, older than what the leaving DLC kept: the newer takes its place.
      if (held && !dlc_backup_holds_dlc_content(backup) && older_players_backup(backup, leaving_backup)) return &other;
      // A backup of a DLC's content that no enabled DLC lists there would never come back: the
      // place counts as free.
      if (!held || !dlc_backup_holds_dlc_content(backup) || enabled_one_lists(others, path, *held)) continue;
    }
    const OtherDlcState*& free = other.state.enabled ? enabled_free : disabled_free;
    if (free == nullptr) free = &other;
  }
  return enabled_free != nullptr ? enabled_free : disabled_free;
}

bool some_package_holds(const std::vector<OtherDlcState>& others, const std::string& path,
                        const std::optional<std::string>& content) {
  if (!content) return false;
  for (const OtherDlcState& other : others) {
    if (recorded_digest(other.state, path) == content) return true;
  }
  return false;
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

fs::path dlc_set_aside_path(const fs::path& target, std::string_view dlc_id) {
  fs::path base = target;
  base += ".before-dlc-" + std::string(dlc_id);
  fs::path candidate = base;
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    candidate = base;
    candidate += "." + std::to_string(n);
  }
  return candidate;
}

std::string dlc_set_aside_line(const SetAsideOriginal& kept, std::string_view dlc_id) {
  return fmt::format("[DLC] {} 已被修改，保留当前内容；DLC {} 覆盖前的原文件已移至 {}", kept.path, dlc_id,
                     kept.moved_to.string());
}

Result<std::vector<SetAsideOriginal>> settle_leftover_dlc_backups(const fs::path& instance_dir, std::string_view dlc_id,
                                                                  const InstalledDlcState& leaving,
                                                                  const platform::LogSink& log) {
  std::vector<SetAsideOriginal> set_aside;
  const fs::path backup_dir = dlc_backup_dir(instance_dir, dlc_id);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(backup_dir, ec))) return set_aside;
  std::vector<fs::path> backups;
  for (fs::recursive_directory_iterator it(backup_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) backups.push_back(it->path());
  }
  if (ec) return fail(ErrorKind::Io, fmt::format("保留实例原文件失败 {}: {}", backup_dir.string(), ec.message()));
  // A state that cannot be read names no heir: its originals are set aside instead, never lost.
  const std::vector<OtherDlcState> others = other_dlc_states(instance_dir, dlc_id, log);

  for (const fs::path& backup : backups) {
    const fs::path relative = backup.lexically_relative(backup_dir);
    const std::string path = relative.generic_string();
    const fs::path target = instance_dir / relative;
    const OtherDlcState* heir = heir_of(instance_dir, others, leaving, path, internal::plain_file_sha256(target), backup);
    // What the heir wrote itself is not an original it may put back.
    if (heir && internal::plain_file_sha256(backup) == recorded_digest(heir->state, path)) heir = nullptr;
    if (heir) {
      // heir_of chose a backup place that is free, holds the leaving DLC's own content or a DLC's
      // content that would never come back.
      const fs::path heir_backup = dlc_backup_dir(instance_dir, heir->folder) / relative;
      if (is_plain_file(heir_backup) && internal::plain_file_sha256(heir_backup) != recorded_digest(leaving, path) &&
          older_players_backup(heir_backup, backup)) {
        // The player's older content goes beside the file.
        const fs::path beside = dlc_set_aside_path(target, dlc_id);
        if (auto err = move_no_follow(heir_backup, instance_dir, beside.lexically_relative(instance_dir))) {
          return fail(ErrorKind::Io, fmt::format("保留实例原文件失败 {}: {}", target.string(), *err));
        }
        set_aside.push_back({path, beside});
      }
      if (auto err = move_no_follow(backup, instance_dir, heir_backup.lexically_relative(instance_dir))) {
        return fail(ErrorKind::Io, fmt::format("保留实例原文件失败 {}: {}", target.string(), *err));
      }
      continue;
    }
    // A DLC's own content, the leaving one's or a remaining one's: a package holds it, it is not
    // the player's. A backup the leaving DLC made of the player's file with the package's very
    // bytes is the player's.
    const std::optional<std::string> kept = internal::plain_file_sha256(backup);
    const bool players = !dlc_backup_holds_dlc_content(backup) && recorded_digest(leaving, path) == kept;
    if (kept && !players && (recorded_digest(leaving, path) == kept || some_package_holds(others, path, kept))) continue;
    const fs::path beside = dlc_set_aside_path(target, dlc_id);
    if (auto err = move_no_follow(backup, instance_dir, beside.lexically_relative(instance_dir))) {
      return fail(ErrorKind::Io, fmt::format("保留实例原文件失败 {}: {}", target.string(), *err));
    }
    set_aside.push_back({path, beside});
  }
  return set_aside;
}

Result<void> mark_new_dlc_backup(const fs::path& instance_dir, std::string_view dlc_id, const std::string& path,
                                 const fs::path& backup, bool of_dlc_content) {
  auto failed = [&](const std::string& e) {
    return fail(ErrorKind::Io, fmt::format("备份实例文件失败 {}: {}", (instance_dir / path).string(), e));
  };
  if (of_dlc_content) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    if (::utimensat(AT_FDCWD, backup.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return failed(internal::os_error_text(errno));
    return {};
  }
  std::error_code ec;
  const fs::file_time_type made = fs::last_write_time(backup, ec);
  if (ec) return failed(ec.message());
  fs::file_time_type latest = made;
  auto names = platform::list_dir_sorted(dlc_root(instance_dir));
  for (const std::string& name : names ? *names : std::vector<std::string>{}) {
    if (name == dlc_id) continue;
    const fs::path other = dlc_backup_dir(instance_dir, name) / path;
    if (!is_plain_file(other)) continue;
    const fs::file_time_type at = fs::last_write_time(other, ec);
    if (!ec && at >= latest) latest = at + std::chrono::nanoseconds(1);
  }
  if (latest == made) return {};
  fs::last_write_time(backup, latest, ec);
  if (ec) return failed(ec.message());
  return {};
}

bool dlc_backup_holds_dlc_content(const fs::path& backup) {
  struct stat st {};
  return ::lstat(backup.c_str(), &st) == 0 && st.st_mtim.tv_sec == 0 && st.st_mtim.tv_nsec == 0;
}

std::optional<fs::path> later_players_backup(const fs::path& instance_dir, std::string_view dlc_id, const std::string& path,
                                             const fs::path& backup,
                                             const std::set<std::pair<std::string, std::string>>& dlc_contents) {
  std::error_code ec;
  const fs::file_time_type made = fs::last_write_time(backup, ec);
  if (ec) return std::nullopt;
  std::optional<fs::path> latest;
  fs::file_time_type latest_at = made;
  for (const OtherDlcState& other : other_dlc_states(instance_dir, dlc_id)) {
    const fs::path folder = dlc_backup_dir(instance_dir, other.folder);
    if (platform::is_symlink(folder)) continue;
    const fs::path candidate = folder / path;
    const fs::file_time_type at = fs::last_write_time(candidate, ec);
    if (ec || at <= latest_at) continue;
    const std::optional<std::string> held = internal::plain_file_sha256(candidate);
    if (!held || dlc_contents.contains({path, *held}) || dlc_backup_holds_dlc_content(candidate)) continue;
    latest = candidate;
    latest_at = at;
  }
  return latest;
}

std::set<std::pair<std::string, std::string>> every_dlc_content(const fs::path& instance_dir, std::string_view dlc_id) {
  std::set<std::pair<std::string, std::string>> out;
  for (const OtherDlcState& other : other_dlc_states(instance_dir, dlc_id)) {
    for (const InstalledDlcFile& f : other.state.files) out.emplace(f.path, f.sha256);
  }
  if (auto own = read_dlc_state(instance_dir, dlc_id)) {
    for (const InstalledDlcFile& f : own->files) out.emplace(f.path, f.sha256);
  }
  return out;
}

Result<void> forget_backups_of_gone_content(const fs::path& instance_dir, std::string_view dlc_id,
                                            const std::set<std::pair<std::string, std::string>>& gone,
                                            const platform::LogSink& log, DlcJournal* journal) {
  std::set<std::pair<std::string, std::string>> still_held;
  const std::vector<OtherDlcState> others = other_dlc_states(instance_dir, dlc_id, log);
  for (const OtherDlcState& other : others) {
    for (const InstalledDlcFile& f : other.state.files) still_held.emplace(f.path, f.sha256);
  }
  for (const auto& [path, sha256] : gone) {
    if (still_held.contains({path, sha256})) continue;
    // The path comes from a state file: it must stay inside each backup folder.
    auto relative = core::safe_relative_path(path);
    if (!relative || is_launcher_state_path(relative->generic_string())) continue;
    for (const OtherDlcState& other : others) {
      const fs::path backup = dlc_backup_dir(instance_dir, other.folder) / *relative;
      if (!dlc_backup_holds_dlc_content(backup) || internal::plain_file_sha256(backup) != sha256) continue;
      if (journal) {
        if (auto noted = journal->will_change(backup, std::nullopt); !noted) return noted;
      }
      std::error_code ec;
      fs::remove(backup, ec);
    }
  }
  return {};
}

Result<void> hand_down_players_backup(const fs::path& instance_dir, std::string_view dlc_id, const std::string& path,
                                      const fs::path& backup, const std::string& placed, DlcJournal& journal) {
  auto failed = [&](const std::string& e) {
    return fail(ErrorKind::Io, fmt::format("保留实例原文件失败 {}: {}", (instance_dir / path).string(), e));
  };
  const fs::path target = instance_dir / path;
  const OtherDlcState* heir = nullptr;
  const std::vector<OtherDlcState> others = other_dlc_states(instance_dir, dlc_id);
  for (const OtherDlcState& other : others) {
    if (other.state.enabled && recorded_digest(other.state, path) == placed) {
      heir = &other;
      break;
    }
  }
  const std::optional<std::string> held = internal::plain_file_sha256(backup);
  auto set_aside = [&](const fs::path& from) -> Result<void> {
    const SetAsideOriginal kept{path, dlc_set_aside_path(target, dlc_id)};
    if (auto noted = journal.will_change(kept.moved_to, internal::plain_file_sha256(from), dlc_set_aside_line(kept, dlc_id));
        !noted) {
      return noted;
    }
    if (auto noted = journal.will_change(from, std::nullopt); !noted) return noted;
    if (auto err = move_no_follow(from, instance_dir, kept.moved_to.lexically_relative(instance_dir))) return failed(*err);
    return {};
  };
  // No DLC to hand it to (a state changed under us): beside the file, never lost.
  if (heir == nullptr) return set_aside(backup);
  const fs::path heir_backup = dlc_backup_dir(instance_dir, heir->folder) / path;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(heir_backup, ec))) {
    if (internal::plain_file_sha256(heir_backup) == held) return {};
    if (dlc_backup_holds_dlc_content(heir_backup) || !older_players_backup(heir_backup, backup)) return set_aside(backup);
    if (auto moved = set_aside(heir_backup); !moved) return moved;
  }
  const fs::path folders = dlc_backup_dir(instance_dir, heir->folder).lexically_relative(instance_dir) / fs::path(path).parent_path();
  if (auto noted = journal.will_make_dirs(instance_dir, folders); !noted) return noted;
  if (auto noted = journal.will_change(heir_backup, held); !noted) return noted;
  if (auto noted = journal.will_change(backup, std::nullopt); !noted) return noted;
  if (auto err = move_no_follow(backup, instance_dir, heir_backup.lexically_relative(instance_dir))) return failed(*err);
  return {};
}

Result<void> pass_backups_of_files_left(const fs::path& instance_dir, std::string_view dlc_id,
                                        const std::vector<InstalledDlcFile>& files, const platform::LogSink& log,
                                        DlcJournal& journal) {
  const std::vector<OtherDlcState> others = other_dlc_states(instance_dir, dlc_id, log);
  for (const InstalledDlcFile& file : files) {
    auto relative = core::safe_relative_path(file.path);
    if (!relative || is_launcher_state_path(relative->generic_string())) continue;
    const fs::path own = dlc_backup_dir(instance_dir, dlc_id) / *relative;
    if (!is_plain_file(own)) continue;
    auto failed = [&](const std::string& e) {
      return fail(ErrorKind::Io, fmt::format("保留实例原文件失败 {}: {}", (instance_dir / *relative).string(), e));
    };
    // The file stays, another enabled DLC's now: it takes the backup unless it holds its own.
    const OtherDlcState* holder = nullptr;
    if (internal::plain_file_sha256(instance_dir / *relative) == file.sha256) {
      for (const OtherDlcState& other : others) {
        if (other.state.enabled && recorded_digest(other.state, file.path) == file.sha256) {
          holder = &other;
          break;
        }
      }
    }
    if (holder != nullptr) {
      const fs::path heir = dlc_backup_dir(instance_dir, holder->folder) / *relative;
      std::error_code ec;
      if (fs::exists(fs::symlink_status(heir, ec))) continue;
      const fs::path folders = dlc_backup_dir(instance_dir, holder->folder).lexically_relative(instance_dir) / relative->parent_path();
      if (auto noted = journal.will_make_dirs(instance_dir, folders); !noted) return noted;
      if (auto noted = journal.will_change(heir, internal::plain_file_sha256(own)); !noted) return noted;
      if (auto noted = journal.will_change(own, std::nullopt); !noted) return noted;
      if (auto err = move_no_follow(own, instance_dir, heir.lexically_relative(instance_dir))) return failed(*err);
      continue;
    }
    // Another DLC wrote over the file and keeps it as its backup: what stood before takes its place.
    for (const OtherDlcState& other : others) {
      const fs::path heir = dlc_backup_dir(instance_dir, other.folder) / *relative;
      if (!is_plain_file(heir) || internal::plain_file_sha256(heir) != file.sha256) continue;
      if (auto noted = journal.will_change(heir, internal::plain_file_sha256(own)); !noted) return noted;
      if (auto noted = journal.will_change(own, std::nullopt); !noted) return noted;
      std::error_code ec;
      fs::rename(own, heir, ec);
      if (ec) return failed(ec.message());
      break;
    }
  }
  return {};
}

}  // namespace vornic::packs
