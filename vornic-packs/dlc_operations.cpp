#include "vornic-packs/dlc_operations.h"

#include <set>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/text.h"
#include "vornic-packs/archive_download.h"
#include "vornic-packs/dlc_journal.h"
#include "vornic-packs/dlc_leftover_backups.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

DownloadModpackResult result_for(const DlcInstance& instance, std::string version, std::string source,
                                 std::uint64_t count) {
  DownloadModpackResult r;
  r.instance_name = instance.instance_name;
  r.version = std::move(version);
  r.game_version = instance.game_version;
  r.install_path = instance.dir.string();
  r.source_url = std::move(source);
  r.extracted_files = count;
  return r;
}

std::set<std::string> paths_of(const std::vector<InstalledDlcFile>& files) {
  std::set<std::string> out;
  for (const InstalledDlcFile& f : files) out.insert(f.path);
  return out;
}

// What the DLC `id` (checked) must know before it writes `entries` over the instance, its
// previous state being `previous` (none on a first install).
DlcOverwrite overwrite_for(const DlcInstance& instance, const std::string& id, const std::vector<DlcPackageEntry>& entries,
                           const std::optional<InstalledDlcState>& previous, const platform::LogSink& log) {
  DlcOverwrite out{id, {}, {}, {}, {}, {}};
  // Only what the previous version placed is the DLC's own: on a first install what is there is
  // the player's, even with the very bytes of the package, and a disabled DLC placed nothing.
  for (const InstalledDlcFile& f : previous ? previous->files : std::vector<InstalledDlcFile>{}) {
    if (previous->enabled) out.own_content.emplace(f.path, f.sha256);
    out.dlc_content.emplace(f.path, f.sha256);
  }
  for (const DlcPackageEntry& e : entries) out.dlc_content.emplace(e.path, e.sha256);
  for (const OtherDlcState& other : other_dlc_states(instance.dir, id, log)) {
    for (const InstalledDlcFile& f : other.state.files) {
      out.dlc_content.emplace(f.path, f.sha256);
      // Another enabled DLC with the same content keeps it while it is enabled: no backup.
      if (other.state.enabled) {
        out.placed_by_others.emplace(f.path, f.sha256);
        if (previous && core::safe_relative_path(f.path)) {
          const auto backup = internal::plain_file_sha256(dlc_backup_dir(instance.dir, other.folder) / f.path);
          for (const InstalledDlcFile& own : previous->files) {
            if (own.path == f.path && backup == own.sha256) out.written_over_own.insert(f.path);
          }
        }
        for (const DlcPackageEntry& e : entries) {
          if (e.path == f.path && e.sha256 == f.sha256) out.no_backup.insert(e.path);
        }
      }
    }
  }
  return out;
}

std::set<std::pair<std::string, std::string>> pairs_of(const std::vector<InstalledDlcFile>& files) {
  std::set<std::pair<std::string, std::string>> out;
  for (const InstalledDlcFile& f : files) out.emplace(f.path, f.sha256);
  return out;
}

std::vector<InstalledDlcFile> records_of(const std::vector<DlcPackageEntry>& entries) {
  std::vector<InstalledDlcFile> out;
  for (const DlcPackageEntry& e : entries) out.push_back({e.path, e.sha256});
  return out;
}

// The stage of a disable or a removal after which the DLC's files are out: a completion that
// takes it up later must not delete again, since an original put back may hold the same bytes.
constexpr std::string_view kFilesDeleted = "files deleted";
// The stage of a removal after which its backups went where they belong: what stays in the
// backup folder then goes with it, and must not be put back by a removal taken up later.
constexpr std::string_view kBackupsSettled = "backups settled";

// Deletes the files of the DLC `id` (checked; `state` is what its state file says) and puts back
// the instance's own files they had replaced; only those in `only`, when given; each step noted
// in `journal` when one is given. Returns how many were deleted.
Result<std::uint64_t> take_out(const fs::path& instance_dir, const std::string& id, const InstalledDlcState& state,
                               const std::optional<std::set<std::string>>& only, const platform::LogSink& log,
                               DlcJournal* journal = nullptr) {
  const bool completing = journal != nullptr && journal->completion().has_value();
  std::vector<std::string> deleted;
  if (!completing || !journal->passed(kFilesDeleted)) {
    auto gone = delete_dlc_files(instance_dir, state.files, only, files_of_other_enabled_dlcs(instance_dir, id, log), journal);
    if (!gone) return tl::unexpected(gone.error());
    deleted = std::move(*gone);
    if (completing) {
      if (auto p = journal->pass(kFilesDeleted); !p) return tl::unexpected(p.error());
    }
  }
  std::optional<std::set<std::string>> restore;
  if (only) restore = std::set<std::string>(deleted.begin(), deleted.end());
  if (auto r = restore_dlc_backups(instance_dir, id, restore, journal, log); !r) {
    return tl::unexpected(r.error());
  }
  return deleted.size();
}

// A disable from the state in `journal`'s record: the disabled state first, so the list shows the
// DLC as it is about to be, then the files out. Run again, it only does what is left.
Result<std::uint64_t> complete_disable(const fs::path& instance_dir, const std::string& id, DlcJournal& journal,
                                       const platform::LogSink& log) {
  InstalledDlcState state = journal.completion_state();
  state.dlc_id = id;
  state.enabled = false;
  if (auto noted = journal.will_write_state(state); !noted) return tl::unexpected(noted.error());
  if (auto w = write_dlc_state(instance_dir, state); !w) return tl::unexpected(w.error());
  auto deleted = take_out(instance_dir, id, state, std::nullopt, log, &journal);
  if (!deleted) return tl::unexpected(deleted.error());
  if (auto p = pass_backups_of_files_left(instance_dir, id, state.files, log, journal); !p) return tl::unexpected(p.error());
  if (auto f = journal.finish(log); !f) return tl::unexpected(f.error());
  return *deleted;
}

// A removal from the state in `journal`'s record: the state file first (the list no longer shows
// the DLC), the files out, the backups still held settled, then the DLC folder, its record last.
// Run again, it only does what is left: the stages passed are skipped.
Result<std::uint64_t> complete_removal(const fs::path& instance_dir, const std::string& id, DlcJournal& journal,
                                       const platform::LogSink& log) {
  const InstalledDlcState& state = journal.completion_state();
  const fs::path folder = dlc_state_dir(instance_dir, id);
  auto folder_error = [&](const std::string& e) {
    return fail(ErrorKind::Io, fmt::format("删除 DLC 状态目录失败 {}: {}", folder.string(), e));
  };
  std::error_code ec;
  if (const fs::path state_file = folder / "state.json"; fs::exists(fs::symlink_status(state_file, ec))) {
    if (auto noted = journal.will_change(state_file, std::nullopt); !noted) return tl::unexpected(noted.error());
    if (auto r = platform::remove_all_no_follow(state_file); !r) return folder_error(r.error().message);
  }
  std::uint64_t deleted = 0;
  if (!journal.passed(kBackupsSettled)) {
    // A disabled DLC took its files out: what holds their bytes now is not what it placed.
    InstalledDlcState placed = state;
    if (!placed.enabled) placed.files.clear();
    auto taken = take_out(instance_dir, id, placed, std::nullopt, log, &journal);
    if (!taken) return tl::unexpected(taken.error());
    deleted = *taken;
    // The folder goes next, with the backups still in it: none may go with it.
    auto set_aside = settle_leftover_dlc_backups(instance_dir, id, state, log);
    if (!set_aside) return tl::unexpected(set_aside.error());
    for (const SetAsideOriginal& kept : *set_aside) internal::log_line(log, dlc_set_aside_line(kept, id));
    (void)forget_backups_of_gone_content(instance_dir, id, pairs_of(state.files), log);
    if (auto p = journal.pass(kBackupsSettled); !p) return tl::unexpected(p.error());
  }
  auto names = platform::list_dir_sorted(folder);
  if (!names) return folder_error(names.error().message);
  for (const std::string& name : *names) {
    if (name == kDlcRecordFolder) continue;
    if (auto noted = journal.will_change(folder / name, std::nullopt); !noted) return tl::unexpected(noted.error());
    if (auto r = platform::remove_all_no_follow(folder / name); !r) return folder_error(r.error().message);
  }
  if (auto f = journal.finish(log); !f) return tl::unexpected(f.error());
  if (auto r = platform::remove_all_no_follow(folder); !r) return folder_error(r.error().message);
  return deleted;
}

// The failure `e` of a change, after `journal` undid what the change had done. An undo that fails
// leaves its record for the next change, which tries again first; the answer names both.
template <class T>
Result<T> undone(DlcJournal& journal, Error e, const platform::LogSink& log) {
  if (auto u = journal.undo(log); !u) e.message += "；" + u.error().message;
  return tl::unexpected(std::move(e));
}

}  // namespace

Result<void> recover_unfinished_dlc_changes(const fs::path& instance_dir, const platform::LogSink& log) {
  for (const std::string& id : dlc_folders_with_records(instance_dir)) {
    auto left = DlcJournal::take_up(instance_dir, id, log);
    if (!left) return tl::unexpected(left.error());
    if (!*left) continue;
    DlcJournal& journal = **left;
    auto done = journal.completion() == DlcCompletion::Remove ? complete_removal(instance_dir, id, journal, log)
                                                              : complete_disable(instance_dir, id, journal, log);
    if (!done) return tl::unexpected(done.error());
    internal::log_line(log, fmt::format("[DLC] 已完成中断的 DLC {} 操作", id));
  }
  return {};
}

Result<DownloadModpackResult> install_dlc_package(const core::HttpClient& client, ProgressSink& events,
                                                  const DlcInstance& instance, const DlcInstallRequest& request,
                                                  const platform::LogSink& log, const DlcChangeFaults& faults) {
  auto id = checked_dlc_id(request.dlc_id);
  if (!id) return tl::unexpected(id.error());
  if (auto r = recover_unfinished_dlc_changes(instance.dir, log); !r) return tl::unexpected(r.error());
  fs::path folder = dlc_state_dir(instance.dir, *id);
  std::error_code ec;
  std::optional<InstalledDlcState> previous;
  if (request.must_be_installed || fs::exists(folder / "state.json", ec)) {
    auto state = read_dlc_state(instance.dir, *id);
    if (!state) return tl::unexpected(state.error());
    previous = std::move(*state);
  }
  fs::create_directories(folder, ec);
  if (ec) return fail(ErrorKind::Io, fmt::format("创建 DLC 状态目录失败: {}", ec.message()));

  // The installed version's package stays until the new one has passed every check; from here
  // on a failure undoes every step, so the instance, the package and the state stay as they were.
  fs::path staged = folder / "package.zip.download";
  fs::path package = dlc_package_path(instance.dir, *id);
  fs::remove(staged, ec);
  auto journal = DlcJournal::begin(instance.dir, *id, faults);
  if (!journal) return tl::unexpected(journal.error());
  auto failed = [&](Error e) { return undone<DownloadModpackResult>(*journal, std::move(e), log); };
  if (auto noted = journal->will_change(staged, std::nullopt); !noted) return failed(noted.error());
  PackFileDownload download{{instance.modpack_id, *id, instance.instance_name}, request.download_url, staged,
                            "DLC 文件", 0, 60, std::nullopt};
  if (request.sha256 && !core::trim_ascii(*request.sha256).empty()) download.expected_sha256 = *request.sha256;
  if (auto d = download_pack_file(client, events, download); !d) return failed(d.error());
  auto metadata = read_dlc_metadata(staged);
  if (!metadata) return failed(metadata.error());
  if (auto c = check_dlc_metadata(*metadata, *id, request.dlc_id, instance); !c) return failed(c.error());
  auto entries = list_dlc_package_files(staged);
  if (!entries) return failed(entries.error());
  if (auto noted = journal->will_change(package, std::nullopt); !noted) return failed(noted.error());
  fs::rename(staged, package, ec);
  if (ec) return failed(Error{ErrorKind::Io, fmt::format("保存 DLC 缓存包失败: {}", ec.message())});

  auto copied = extract_dlc_files(package, instance.dir, *entries, overwrite_for(instance, *id, *entries, previous, log),
                                  *journal);
  if (!copied) return failed(copied.error());

  InstalledDlcState state;
  state.dlc_id = *id;
  state.name = metadata->name;
  state.version = metadata->version;
  state.enabled = true;
  state.installed_at = request.now;
  state.archive_path = package.string();
  state.files = records_of(*entries);

  if (previous) {
    std::set<std::string> fresh = paths_of(state.files);
    std::set<std::string> stale;
    for (const InstalledDlcFile& f : previous->files) {
      if (!fresh.contains(f.path)) stale.insert(f.path);
    }
    if (!stale.empty()) {
      if (auto t = take_out(instance.dir, *id, *previous, stale, log, &*journal); !t) return failed(t.error());
      std::vector<InstalledDlcFile> dropped;
      for (const InstalledDlcFile& f : previous->files) {
        if (stale.contains(f.path)) dropped.push_back(f);
      }
      if (auto p = pass_backups_of_files_left(instance.dir, *id, dropped, log, *journal); !p) {
        return failed(p.error());
      }
    }
    // What the previous version wrote and this one does not is no package's any more.
    std::set<std::pair<std::string, std::string>> gone = pairs_of(previous->files);
    for (const InstalledDlcFile& f : state.files) gone.erase({f.path, f.sha256});
    if (auto f = forget_backups_of_gone_content(instance.dir, *id, gone, log, &*journal); !f) return failed(f.error());
  }
  // The state comes last: once it is written the change is made.
  if (auto noted = journal->will_write_state(state); !noted) return failed(noted.error());
  if (auto w = write_dlc_state(instance.dir, state); !w) return failed(w.error());
  if (auto f = journal->finish(log); !f) return tl::unexpected(f.error());
  return result_for(instance, metadata->version, request.download_url, *copied);
}

Result<DownloadModpackResult> set_dlc_enabled(const DlcInstance& instance, const std::string& dlc_id, bool enabled,
                                              const platform::LogSink& log, const DlcChangeFaults& faults) {
  auto id = checked_dlc_id(dlc_id);
  if (!id) return tl::unexpected(id.error());
  if (auto r = recover_unfinished_dlc_changes(instance.dir, log); !r) return tl::unexpected(r.error());
  auto state = read_dlc_state(instance.dir, *id);
  if (!state) return tl::unexpected(state.error());
  std::string source = state->archive_path.value_or("");
  if (state->enabled == enabled) return result_for(instance, state->version, source, 0);
  // The state goes back where it was read, whatever id it records.
  state->dlc_id = *id;
  state->enabled = enabled;

  if (!enabled) {
    // Once recorded, the disable is completed: by this call, or by the next change if it stops.
    auto journal = DlcJournal::begin_completion(instance.dir, *id, DlcCompletion::Disable, *state, faults);
    if (!journal) return tl::unexpected(journal.error());
    auto deleted = complete_disable(instance.dir, *id, *journal, log);
    if (!deleted) return tl::unexpected(deleted.error());
    return result_for(instance, state->version, source, *deleted);
  }
  fs::path package = dlc_package_path(instance.dir, *id);
  std::error_code ec;
  // A recorded package outside the DLC's own folder is not this DLC's: a state file can come
  // from elsewhere, and it must not make enabling copy any file on the machine.
  if (state->archive_path && core::path_stays_within(*state->archive_path, dlc_state_dir(instance.dir, *id)) &&
      fs::is_regular_file(*state->archive_path, ec)) {
    package = *state->archive_path;
  }
  if (!fs::is_regular_file(package, ec)) return fail(ErrorKind::NotFound, "缺少 DLC 本地缓存包，无法重新启用");
  auto entries = list_dlc_package_files(package);
  if (!entries) return tl::unexpected(entries.error());
  // As an install: a failure undoes every step, and the DLC stays disabled as it was.
  auto journal = DlcJournal::begin(instance.dir, *id, faults);
  if (!journal) return tl::unexpected(journal.error());
  auto failed = [&](Error e) { return undone<DownloadModpackResult>(*journal, std::move(e), log); };
  // It was disabled until now: it placed nothing of what is there.
  InstalledDlcState disabled = *state;
  disabled.enabled = false;
  auto copied = extract_dlc_files(package, instance.dir, *entries, overwrite_for(instance, *id, *entries, disabled, log),
                                  *journal);
  if (!copied) return failed(copied.error());
  state->files = records_of(*entries);
  if (auto noted = journal->will_write_state(*state); !noted) return failed(noted.error());
  if (auto w = write_dlc_state(instance.dir, *state); !w) return failed(w.error());
  if (auto f = journal->finish(log); !f) return tl::unexpected(f.error());
  return result_for(instance, state->version, source, *copied);
}

Result<DownloadModpackResult> remove_dlc(const DlcInstance& instance, const std::string& dlc_id,
                                         const platform::LogSink& log, const DlcChangeFaults& faults) {
  auto id = checked_dlc_id(dlc_id);
  if (!id) return tl::unexpected(id.error());
  if (auto r = recover_unfinished_dlc_changes(instance.dir, log); !r) return tl::unexpected(r.error());
  auto state = read_dlc_state(instance.dir, *id);
  if (!state) return tl::unexpected(state.error());
  // Once recorded, the removal is completed: by this call, or by the next change if it stops.
  auto journal = DlcJournal::begin_completion(instance.dir, *id, DlcCompletion::Remove, *state, faults);
  if (!journal) return tl::unexpected(journal.error());
  auto deleted = complete_removal(instance.dir, *id, *journal, log);
  if (!deleted) return tl::unexpected(deleted.error());
  return result_for(instance, state->version, state->archive_path.value_or(""), *deleted);
}

}  // namespace vornic::packs
