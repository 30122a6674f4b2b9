#include "vornic-packs/dlc_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/sha.h"
#include "vornic-core/text.h"
#include "vornic-packs/dlc_journal.h"
#include "vornic-packs/dlc_leftover_backups.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/os_error.h"
#include "vornic-packs/internal/plain_file_digest.h"
#include "vornic-packs/internal/pack_archive.h"
#include "vornic-packs/internal/replace_file.h"
#include "vornic-packs/records.h"

namespace vornic::packs {

namespace fs = std::filesystem;
using internal::PackArchive;
using internal::ReplaceFailure;

namespace {

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool fits(const std::vector<std::string>& allowed, std::string_view value) {
  if (allowed.empty()) return true;
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const std::string& a) {
                       return same_ignoring_ascii_case(core::trim_ascii(a), core::trim_ascii(value));
                     });
}

Result<PackArchive> open_package(const fs::path& package) {
  auto archive = PackArchive::open(package);
  if (!archive) {
    std::string_view what = archive.error().stage == PackArchive::Stage::OpenFile ? "打开" : "读取";
    return fail(ErrorKind::Io, fmt::format("{} DLC 压缩包失败: {}", what, archive.error().detail));
  }
  return std::move(*archive);
}

// True when no component of root/relative (the last included) is a symbolic link.
bool no_link_on_way(const fs::path& root, const fs::path& relative) {
  fs::path at = root;
  for (const fs::path& part : relative) {
    at /= part;
    if (platform::is_symlink(at)) return false;
  }
  return true;
}

// Creates root/relative, refusing a symbolic link on the way; the DLC texts name the link.
std::optional<std::string> make_dlc_dirs(const fs::path& root, const fs::path& relative) {
  auto made = internal::make_dirs_no_follow(root, relative);
  if (made) return std::nullopt;
  if (made.error().is_link) return made.error().detail + ": " + made.error().path.string();
  return made.error().detail;
}

// Copies the regular file `from` (not followed if a link) to `to` through a temporary name.
std::optional<std::string> copy_regular_file(const fs::path& from, const fs::path& to,
                                             const internal::WriteFault& write_fault) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return internal::os_error_text(errno);
  auto written = internal::replace_file(to, [&](const auto& take) -> std::optional<std::string> {
    std::byte buffer[8192];
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return internal::os_error_text(errno);
      if (n == 0) return std::nullopt;
      if (!take(std::span<const std::byte>(buffer, static_cast<std::size_t>(n)))) return std::nullopt;
    }
  }, write_fault);
  ::close(in);
  if (!written) return written.error().detail;
  return std::nullopt;
}

// Keeps what the entry's target holds before the DLC writes over it (extract_dlc_files).
Result<void> keep_before_overwrite(const fs::path& instance_dir, const fs::path& backup_dir, const DlcPackageEntry& entry,
                                   const DlcOverwrite& overwrite, DlcJournal& journal) {
  const fs::path relative(entry.path);
  const fs::path target = instance_dir / relative;
  auto failed = [&](const std::string& e) { return fail(ErrorKind::Io, fmt::format("备份实例文件失败 {}: {}", target.string(), e)); };
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(target, ec))) return {};
  const fs::path backup = backup_dir / relative;
  auto now = core::sha_hex_file(core::DigestKind::Sha256, target);
  if (!now) return failed(now.error().message);
  if (!fs::exists(fs::symlink_status(backup, ec))) {
    // What its previous version placed, unless another enabled DLC placed those very bytes too:
    // this DLC then skipped its backup for that DLC's sake, and what is there is that DLC's.
    if (overwrite.own_content.contains({entry.path, *now}) && !overwrite.placed_by_others.contains({entry.path, *now})) {
      return {};
    }
    if (*now == entry.sha256 && overwrite.no_backup.contains(entry.path)) return {};  // the other DLC's to keep
    const fs::path folders = fs::path(backup_dir.filename()) / relative.parent_path();
    if (auto noted = journal.will_make_dirs(backup_dir.parent_path(), folders); !noted) return noted;
    if (auto err = make_dlc_dirs(backup_dir.parent_path(), folders)) return failed(*err);
    if (auto noted = journal.will_change(backup, std::nullopt); !noted) return noted;
    if (auto err = copy_regular_file(target, backup, journal.write_error())) return failed(*err);
    return mark_new_dlc_backup(instance_dir, overwrite.dlc_id, entry.path, backup,
                               overwrite.placed_by_others.contains({entry.path, *now}));
  }
  const std::optional<std::string> held = internal::plain_file_sha256(backup);
  if (*now == entry.sha256 || held == *now) return {};
  // Another enabled DLC placed what is there now, not over this DLC's file (this one was
  // disabled, or the player had written over its file): that file must come back when this DLC
  // leaves, so it takes the backup's place. The player's content the backup held was there before
  // that DLC wrote, and passes to it; a backup of a DLC's content goes (its package holds it).
  const bool players = !dlc_backup_holds_dlc_content(backup);
  if (held && overwrite.placed_by_others.contains({entry.path, *now}) && !overwrite.own_content.contains({entry.path, *now}) &&
      !overwrite.written_over_own.contains(entry.path)) {
    if (players) {
      if (auto passed = hand_down_players_backup(instance_dir, overwrite.dlc_id, entry.path, backup, *now, journal); !passed) {
        return passed;
      }
    }
    if (auto noted = journal.will_change(backup, std::nullopt); !noted) return noted;
    if (auto err = copy_regular_file(target, backup, journal.write_error())) return failed(*err);
    return mark_new_dlc_backup(instance_dir, overwrite.dlc_id, entry.path, backup, true);
  }
  if (overwrite.dlc_content.contains({entry.path, *now})) return {};
  // The player's content, written since the backup was made: it is the newer one and takes the
  // backup's place, so it is what comes back when the DLC leaves. A backup of another DLC's
  // content goes (that DLC writes its own file again anyway); the player's older content is set
  // aside beside the file, where they see it.
  if (!dlc_backup_holds_dlc_content(backup)) {
    const SetAsideOriginal kept{entry.path, dlc_set_aside_path(target, overwrite.dlc_id)};
    if (auto noted = journal.will_change(kept.moved_to, internal::plain_file_sha256(backup), dlc_set_aside_line(kept, overwrite.dlc_id));
        !noted) {
      return noted;
    }
    if (auto err = copy_regular_file(backup, kept.moved_to, journal.write_error())) return failed(*err);
  }
  if (auto noted = journal.will_change(backup, std::nullopt); !noted) return noted;
  if (auto err = copy_regular_file(target, backup, journal.write_error())) return failed(*err);
  return mark_new_dlc_backup(instance_dir, overwrite.dlc_id, entry.path, backup, false);
}

}  // namespace

void read_record(core::json::RecordReader& r, DlcMetadataTargets& out) {
  r.record("DlcMetadataTargets");
  r.optional("minecraft", out.minecraft);
  r.optional("loaders", out.loaders);
  r.optional("modpack_ids", out.modpack_ids);
}

void read_record(core::json::RecordReader& r, DlcMetadata& out) {
  r.record("DlcMetadata");
  r.required("format_version", out.format_version);
  r.required("id", out.id);
  r.required("name", out.name);
  r.required("version", out.version);
  r.optional("description", out.description);
  r.optional("author", out.author);
  r.optional("homepage", out.homepage);
  r.optional("entry_root", out.entry_root);
  r.optional("removed_files", out.removed_files);
  r.optional("targets", out.targets);
}

Result<DlcMetadata> read_dlc_metadata(const fs::path& package) {
  auto archive = open_package(package);
  if (!archive) return tl::unexpected(archive.error());
  for (;;) {
    auto entry = archive->next();
    if (!entry) return fail(ErrorKind::Format, fmt::format("读取 DLC 压缩包失败: {}", entry.error()));
    if (!*entry) return fail(ErrorKind::Format, "DLC 包缺少 metadata.json");
    if ((*entry)->name != "metadata.json" || (*entry)->is_directory) continue;
    std::string text;
    bool too_large = false;
    if (auto err = archive->read([&](std::span<const std::byte> chunk) {
          too_large = text.size() + chunk.size() > kMaxDlcMetadataBytes;
          if (!too_large) text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          return !too_large;
        })) {
      return fail(ErrorKind::Format, fmt::format("读取 metadata.json 失败: {}", *err));
    }
    if (too_large) {
      return fail(ErrorKind::Format,
                  fmt::format("读取 metadata.json 失败: metadata.json is larger than {} bytes", kMaxDlcMetadataBytes));
    }
    auto metadata = core::json::decode_text<DlcMetadata>(text);
    if (!metadata) return fail(ErrorKind::Format, fmt::format("解析 metadata.json 失败: {}", metadata.error().message));
    return *metadata;
  }
}

Result<void> check_dlc_metadata(const DlcMetadata& metadata, std::string_view checked_id,
                                std::string_view requested_id, const DlcInstance& instance) {
  if (core::trim_ascii(metadata.id).empty() || core::trim_ascii(metadata.name).empty() ||
      core::trim_ascii(metadata.version).empty()) {
    return fail(ErrorKind::Format, "metadata.json 缺少必填字段 id/name/version");
  }
  if (core::trim_ascii(metadata.id) != checked_id) {
    return fail(ErrorKind::Unsupported, fmt::format("DLC ID 不匹配：期望 {}，实际 {}", requested_id, metadata.id));
  }
  if (metadata.targets &&
      !(fits(metadata.targets->modpack_ids, instance.modpack_id) && fits(metadata.targets->minecraft, instance.game_version))) {
    return fail(ErrorKind::Unsupported, "该 DLC 与当前实例不兼容");
  }
  return {};
}

Result<std::vector<DlcPackageEntry>> list_dlc_package_files(const fs::path& package) {
  auto archive = open_package(package);
  if (!archive) return tl::unexpected(archive.error());
  constexpr std::string_view kRoot = ".minecraft/";
  std::vector<DlcPackageEntry> entries;
  bool has_root = false;
  for (std::size_t position = 0;; ++position) {
    auto entry = archive->next();
    if (!entry) return fail(ErrorKind::Format, fmt::format("读取 DLC 条目失败: {}", entry.error()));
    if (!*entry) break;
    const std::string& name = (*entry)->name;
    // A link would be written as a file holding its target, or lead a later write elsewhere.
    if ((*entry)->is_link) return fail(ErrorKind::Unsupported, fmt::format("DLC 包含不支持的链接条目: {}", name));
    if (name == ".minecraft" || name.starts_with(kRoot)) has_root = true;
    if ((*entry)->is_directory || !name.starts_with(kRoot) || name.size() == kRoot.size()) continue;
    std::string rest = name.substr(kRoot.size());
    auto relative = core::safe_relative_path(rest);
    if (!relative) return fail(ErrorKind::UnsafePath, relative.error().message);
    std::string path = relative->generic_string();
    if (is_launcher_state_path(path)) {
      return fail(ErrorKind::UnsafePath, fmt::format("Archive path is not safe: {}", rest));
    }
    core::Hasher hasher(core::DigestKind::Sha256);
    if (auto err = archive->read([&](std::span<const std::byte> chunk) {
          hasher.update(chunk);
          return true;
        })) {
      return fail(ErrorKind::Format, fmt::format("读取 DLC 文件失败: {}", *err));
    }
    entries.push_back(DlcPackageEntry{std::move(path), name, hasher.hex(), position});
  }
  if (!has_root) return fail(ErrorKind::Format, "DLC 包缺少 .minecraft/ 目录");
  return entries;
}

Result<std::uint64_t> extract_dlc_files(const fs::path& package, const fs::path& instance_dir,
                                        const std::vector<DlcPackageEntry>& entries, const DlcOverwrite& overwrite,
                                        DlcJournal& journal) {
  const fs::path backup_dir = dlc_backup_dir(instance_dir, overwrite.dlc_id);
  auto archive = open_package(package);
  if (!archive) return tl::unexpected(archive.error());
  std::map<std::size_t, const DlcPackageEntry*> by_position;
  for (const DlcPackageEntry& e : entries) by_position[e.position] = &e;

  std::uint64_t written = 0;
  for (std::size_t position = 0; !by_position.empty(); ++position) {
    auto header = archive->next();
    if (!header || !*header) {
      const DlcPackageEntry& missing = *by_position.begin()->second;
      std::string why = header ? std::string("entry missing") : header.error();
      return fail(ErrorKind::Format, fmt::format("读取 DLC 文件 {} 失败: {}", missing.entry_name, why));
    }
    auto it = by_position.find(position);
    if (it == by_position.end()) continue;
    const DlcPackageEntry& entry = *it->second;
    by_position.erase(it);

    fs::path relative(entry.path);
    fs::path target = instance_dir / relative;
    if (auto noted = journal.will_make_dirs(instance_dir, relative.parent_path()); !noted) {
      return tl::unexpected(noted.error());
    }
    if (auto err = make_dlc_dirs(instance_dir, relative.parent_path())) {
      return fail(ErrorKind::Io, fmt::format("创建 DLC 目标目录失败: {}", *err));
    }
    if (platform::is_symlink(target)) {
      return fail(ErrorKind::Io, fmt::format("创建 DLC 目标文件失败 {}: refusing to write through a symbolic link",
                                             target.string()));
    }
    if (auto kept = keep_before_overwrite(instance_dir, backup_dir, entry, overwrite, journal); !kept) {
      return tl::unexpected(kept.error());
    }
    if (auto noted = journal.will_change(target, entry.sha256); !noted) return tl::unexpected(noted.error());
    auto done = internal::replace_file(target, [&](const auto& take) { return archive->read(take); }, journal.write_error());
    if (!done) {
      switch (done.error().stage) {
        case ReplaceFailure::Stage::Create:
          return fail(ErrorKind::Io, fmt::format("创建 DLC 目标文件失败 {}: {}", target.string(), done.error().detail));
        case ReplaceFailure::Stage::Read:
          return fail(ErrorKind::Format, fmt::format("读取 DLC 文件 {} 失败: {}", entry.entry_name, done.error().detail));
        case ReplaceFailure::Stage::Write:
          // The entry is named: a failure here is often the package's own fault (a link
          // entry over a folder another entry made).
          return fail(ErrorKind::Io, fmt::format("写入 DLC 文件失败: {}: {}", entry.entry_name, done.error().detail));
      }
    }
    ++written;
  }
  return written;
}

Result<std::vector<std::string>> delete_dlc_files(const fs::path& instance_dir, const std::vector<InstalledDlcFile>& files,
                                                  const std::optional<std::set<std::string>>& only,
                                                  const std::set<std::pair<std::string, std::string>>& kept,
                                                  DlcJournal* journal) {
  std::vector<std::string> deleted;
  for (const InstalledDlcFile& file : files) {
    if (only && !only->contains(file.path)) continue;
    auto relative = core::safe_relative_path(file.path);
    if (!relative || is_launcher_state_path(relative->generic_string())) continue;
    if (!no_link_on_way(instance_dir, *relative)) continue;
    fs::path target = instance_dir / *relative;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(target, ec))) continue;
    auto digest = core::sha_hex_file(core::DigestKind::Sha256, target);
    if (!digest || *digest != file.sha256) continue;  // changed since the DLC wrote it
    if (kept.contains({file.path, file.sha256})) continue;
    if (journal) {
      if (auto noted = journal->will_change(target, std::nullopt); !noted) return tl::unexpected(noted.error());
    }
    fs::remove(target, ec);
    if (ec) return fail(ErrorKind::Io, fmt::format("删除 DLC 文件失败 {}: {}", target.string(), ec.message()));
    deleted.push_back(file.path);
  }
  return deleted;
}

Result<void> restore_dlc_backups(const fs::path& instance_dir, std::string_view dlc_id,
                                 const std::optional<std::set<std::string>>& only, DlcJournal* journal,
                                 const platform::LogSink& log) {
  const fs::path backup_dir = dlc_backup_dir(instance_dir, dlc_id);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(backup_dir, ec))) return {};
  std::vector<fs::path> backups;
  for (fs::recursive_directory_iterator it(backup_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) backups.push_back(it->path());
  }
  if (ec) return fail(ErrorKind::Io, fmt::format("恢复实例文件失败 {}: {}", backup_dir.string(), ec.message()));
  std::optional<std::set<std::pair<std::string, std::string>>> dlc_contents;
  std::optional<std::set<std::pair<std::string, std::string>>> placed_by_others;
  for (const fs::path& backup : backups) {
    fs::path relative = backup.lexically_relative(backup_dir);
    std::string key = relative.generic_string();
    if (only && !only->contains(key)) continue;
    fs::path target = instance_dir / relative;
    if (fs::exists(fs::symlink_status(target, ec))) continue;  // the place is taken: keep the backup
    const std::optional<std::string> held = internal::plain_file_sha256(backup);
    if (dlc_backup_holds_dlc_content(backup)) {
      // Another DLC's content: only for that DLC while it is enabled. A package holds it.
      if (!placed_by_others) placed_by_others = files_of_other_enabled_dlcs(instance_dir, dlc_id);
      if (!held || !placed_by_others->contains({key, *held})) {
        if (journal) {
          if (auto noted = journal->will_change(backup, std::nullopt); !noted) return noted;
        }
        fs::remove(backup, ec);
        if (ec) return fail(ErrorKind::Io, fmt::format("恢复实例文件失败 {}: {}", target.string(), ec.message()));
        continue;
      }
    }
    // Of two backups of the player's content, the later holds the newer: it goes in place.
    if (!dlc_contents) dlc_contents = every_dlc_content(instance_dir, dlc_id);
    std::optional<fs::path> newer;
    if (held && !dlc_contents->contains({key, *held})) {
      newer = later_players_backup(instance_dir, dlc_id, key, backup, *dlc_contents);
    }
    const fs::path& from = newer ? *newer : backup;
    std::optional<SetAsideOriginal> aside;
    if (newer) aside = SetAsideOriginal{key, dlc_set_aside_path(target, dlc_id)};
    if (journal) {
      auto noted = journal->will_make_dirs(instance_dir, relative.parent_path());
      if (noted) noted = journal->will_change(from, std::nullopt);
      if (noted) noted = journal->will_change(target, internal::plain_file_sha256(from));
      if (noted && aside) noted = journal->will_change(backup, std::nullopt);
      if (noted && aside) noted = journal->will_change(aside->moved_to, held, dlc_set_aside_line(*aside, dlc_id));
      if (!noted) return noted;
    }
    if (auto err = make_dlc_dirs(instance_dir, relative.parent_path())) {
      return fail(ErrorKind::Io, fmt::format("恢复实例文件失败 {}: {}", target.string(), *err));
    }
    fs::rename(from, target, ec);
    if (ec) return fail(ErrorKind::Io, fmt::format("恢复实例文件失败 {}: {}", target.string(), ec.message()));
    if (!aside) continue;
    fs::rename(backup, aside->moved_to, ec);
    if (ec) return fail(ErrorKind::Io, fmt::format("恢复实例文件失败 {}: {}", target.string(), ec.message()));
    // A completion is never undone, and keeps no lines for its end.
    if (!journal || journal->completion()) internal::log_line(log, dlc_set_aside_line(*aside, dlc_id));
  }
  return {};
}

}  // namespace vornic::packs
