#include "vornic-packs/dlc/dlc_operations.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/pack_path.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/text.h"
#include "vornic-packs/archive_download.h"
#include "vornic-packs/dlc/dlc_beneath.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/dlc/internal/dlc_earlier_folders.h"
#include "vornic-packs/dlc/internal/dlc_journal.h"
#include "vornic-packs/dlc/internal/dlc_layer_change.h"
#include "vornic-packs/dlc/internal/dlc_leave_check.h"
#include "vornic-packs/dlc/internal/dlc_own_places.h"
#include "vornic-packs/dlc/internal/dlc_package.h"
#include "vornic-packs/failure_record.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/plain_file_digest.h"
#include "vornic-packs/update_journal.h"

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

std::vector<InstalledDlcFile> records_of(const std::vector<DlcPackageEntry>& entries) {
  std::vector<InstalledDlcFile> out;
  for (const DlcPackageEntry& e : entries) out.push_back({e.path, e.sha256});
  return out;
}

// Copies the package's entries, each on top of its path's layers.
Result<std::uint64_t> write_entries(const fs::path& package, const fs::path& instance_dir,
                                    const std::vector<DlcPackageEntry>& entries, DlcLayerChange& change,
                                    DlcJournal& journal) {
  return extract_dlc_files(
      package, instance_dir, entries, [&](const DlcPackageEntry& e) { return change.will_write(e.path, e.sha256); },
      journal);
}

// The DLC's layers leave, each as the one rule says; how many of its files were taken out.
Result<std::uint64_t> take_layers_away(const fs::path& instance_dir, const std::string& id, DlcJournal* journal,
                                       const platform::LogSink& log, const DlcChangeFaults& faults) {
  auto change = DlcLayerChange::open(instance_dir, id, journal, log, faults);
  if (!change) return tl::unexpected(change.error());
  std::uint64_t taken = 0;
  for (const std::string& path : change->paths_of(id)) {
    auto left = change->leave(path);
    if (!left) return tl::unexpected(left.error());
    taken += *left ? 1 : 0;
  }
  if (auto c = change->commit(); !c) return tl::unexpected(c.error());
  return taken;
}

// A disable from the state in `journal`: the disabled state first, so the list shows the DLC as
// it is about to be, then its layers away. Run again, it only does what is left.
Result<std::uint64_t> complete_disable(const fs::path& instance_dir, const std::string& id, DlcJournal& journal,
                                       const platform::LogSink& log) {
  InstalledDlcState state = journal.completion_state();
  state.dlc_id = id;
  state.enabled = false;
  if (auto noted = journal.will_write_state(state); !noted) return tl::unexpected(noted.error());
  if (auto w = write_dlc_state(instance_dir, state); !w) return tl::unexpected(w.error());
  auto taken = take_layers_away(instance_dir, id, &journal, log, journal.faults());
  if (!taken) return taken;
  if (auto f = journal.finish(log); !f) return tl::unexpected(f.error());
  return *taken;
}

// A removal from the state in `journal`: the state file first (the list no longer shows the
// DLC), its layers away, then the DLC folder, its journal last. Run again, it only does what is
// left.
Result<std::uint64_t> complete_removal(const fs::path& instance_dir, const std::string& id, DlcJournal& journal,
                                       const platform::LogSink& log) {
  const fs::path folder = dlc_state_dir(instance_dir, id);
  const fs::path relative = folder.lexically_relative(instance_dir);
  auto folder_error = [&](const std::string& e) {
    return fail(ErrorKind::Io, fmt::format("删除 DLC 状态目录失败 {}: {}", folder.string(), e));
  };
  // Every deletion reaches its place from the instance without following a link, so a folder
  // on the way that became a link meanwhile fails the removal rather than empty a folder elsewhere.
  std::error_code ec;
  if (const fs::path state_file = folder / "state.json"; fs::exists(fs::symlink_status(state_file, ec))) {
    if (auto noted = journal.will_change(state_file, std::nullopt); !noted) return tl::unexpected(noted.error());
    if (auto r = platform::remove_all_below(instance_dir, relative / "state.json"); !r) return folder_error(r.error().message);
  }
  auto taken = take_layers_away(instance_dir, id, &journal, log, journal.faults());
  if (!taken) return taken;
  if (auto link = internal::first_link_below(instance_dir, relative)) return tl::unexpected(dlc_linked_place_error(*link));
  auto names = platform::list_dir_sorted(folder);
  if (!names) return folder_error(names.error().message);
  for (const std::string& name : *names) {
    if (name == kDlcRecordFolder) continue;
    if (auto noted = journal.will_change(folder / name, std::nullopt); !noted) return tl::unexpected(noted.error());
    if (auto r = platform::remove_all_below(instance_dir, relative / name); !r) return folder_error(r.error().message);
  }
  if (auto f = journal.finish(log); !f) return tl::unexpected(f.error());
  if (auto r = platform::remove_all_below(instance_dir, relative); !r) return folder_error(r.error().message);
  return *taken;
}

// The failure `e` of a change, after `journal` undid what the change had done. An undo that fails
// leaves its journal for the next change, which tries again first; the answer names both.
template <class T>
Result<T> undone(DlcJournal& journal, Error e, const platform::LogSink& log) {
  if (auto u = journal.undo(log); !u) e.message += "；" + u.error().message;
  return tl::unexpected(std::move(e));
}

// The new version's package, downloaded, checked and in place of the old one (noted in
// `journal`), with its metadata and listing.
struct StagedPackage {
  DlcMetadata metadata;
  std::vector<DlcPackageEntry> entries;
};

Result<StagedPackage> stage_package(const core::HttpClient& client, ProgressSink& events, const DlcInstance& instance,
                                    const DlcInstallRequest& request, const std::string& id, DlcJournal& journal) {
  const fs::path folder = dlc_state_dir(instance.dir, id);
  const fs::path staged = folder / "package.zip.download";
  const fs::path package = dlc_package_path(instance.dir, id);
  if (auto noted = journal.will_change(staged, std::nullopt); !noted) return tl::unexpected(noted.error());
  PackFileDownload download{{instance.modpack_id, id, instance.instance_name}, request.download_url, staged,
                            "DLC 文件", 0, 60, std::nullopt};
  if (request.sha256 && !core::trim_ascii(*request.sha256).empty()) download.expected_sha256 = *request.sha256;
  if (auto d = download_pack_file(client, events, download); !d) return tl::unexpected(d.error());
  auto metadata = read_dlc_metadata(staged);
  if (!metadata) return tl::unexpected(metadata.error());
  if (auto c = check_dlc_metadata(*metadata, id, request.dlc_id, instance); !c) return tl::unexpected(c.error());
  auto entries = list_dlc_package_files(staged);
  if (!entries) return tl::unexpected(entries.error());
  // Each file's place in the instance is judged before the first is written.
  for (const DlcPackageEntry& entry : *entries) {
    if (auto fits = core::check_pack_place(instance.dir, entry.path); !fits) {
      return fail(ErrorKind::UnsafePath, fits.error().message);
    }
  }
  if (auto noted = journal.will_change(package, std::nullopt); !noted) return tl::unexpected(noted.error());
  std::error_code ec;
  fs::rename(staged, package, ec);
  if (ec) return fail(ErrorKind::Io, fmt::format("保存 DLC 缓存包失败: {}", ec.message()));
  return StagedPackage{std::move(*metadata), std::move(*entries)};
}

// Writes the staged version over the instance: its files on top, the layers of the files the
// previous version had and it lacks away, then its state, last.
Result<std::uint64_t> write_version(const DlcInstance& instance, const std::string& id, const StagedPackage& staged,
                                    const std::optional<InstalledDlcState>& previous, const InstalledDlcState& state,
                                    DlcJournal& journal, const platform::LogSink& log) {
  auto change = DlcLayerChange::open(instance.dir, id, &journal, log, journal.faults());
  if (!change) return tl::unexpected(change.error());
  auto copied = write_entries(dlc_package_path(instance.dir, id), instance.dir, staged.entries, *change, journal);
  if (!copied) return copied;
  std::set<std::string> fresh;
  for (const InstalledDlcFile& f : state.files) fresh.insert(f.path);
  for (const InstalledDlcFile& f : previous ? previous->files : std::vector<InstalledDlcFile>{}) {
    if (fresh.contains(f.path)) continue;
    if (auto left = change->leave(f.path); !left) return tl::unexpected(left.error());
  }
  if (auto c = change->commit(); !c) return tl::unexpected(c.error());
  // The state comes last: once it is written the change is made.
  if (auto noted = journal.will_write_state(state); !noted) return tl::unexpected(noted.error());
  if (auto w = write_dlc_state(instance.dir, state); !w) return tl::unexpected(w.error());
  return copied;
}

// An enable's copy from the cached package `package`, its state last.
Result<std::uint64_t> enable_from(const fs::path& instance_dir, const std::string& id, const fs::path& package,
                                  const std::vector<DlcPackageEntry>& entries, const InstalledDlcState& state,
                                  DlcJournal& journal, const platform::LogSink& log) {
  auto change = DlcLayerChange::open(instance_dir, id, &journal, log, journal.faults());
  if (!change) return tl::unexpected(change.error());
  auto copied = write_entries(package, instance_dir, entries, *change, journal);
  if (!copied) return copied;
  if (auto c = change->commit(); !c) return tl::unexpected(c.error());
  if (auto noted = journal.will_write_state(state); !noted) return tl::unexpected(noted.error());
  if (auto w = write_dlc_state(instance_dir, state); !w) return tl::unexpected(w.error());
  return copied;
}

// A DLC marked disabled that still holds layers: a disable an earlier release stopped half done,
// read in as it was before it began (no disable of this release leaves one without its journal).
// Its layers leave as the completed disable would have taken them.
Result<void> finish_half_done_disables(const fs::path& instance_dir, const platform::LogSink& log,
                                       const DlcChangeFaults& faults) {
  auto layers = read_dlc_layers(instance_dir);
  if (!layers) return tl::unexpected(layers.error());
  std::set<std::string> holding;
  for (const auto& [path, stack] : layers->paths) {
    for (const DlcLayer& layer : stack) {
      if (layer.dlc) holding.insert(*layer.dlc);
    }
  }
  for (const std::string& id : holding) {
    if (checked_dlc_id(id).value_or("") != id) continue;
    auto state = read_dlc_state(instance_dir, id);
    if (!state || state->enabled) continue;
    auto taken = take_layers_away(instance_dir, id, nullptr, log, faults);
    if (!taken) return tl::unexpected(taken.error());
    internal::log_line(log, fmt::format("[DLC] 已完成中断的 DLC {} 操作", id));
  }
  return {};
}

// The recorded files of `state` whose place holds the bytes recorded for it, read where no
// folder on the way is a symbolic link.
std::set<std::string> files_holding(const fs::path& instance_dir, const InstalledDlcState& state) {
  std::set<std::string> out;
  for (const InstalledDlcFile& f : state.files) {
    auto relative = core::read_recorded_pack_path(f.path);
    if (!relative || core::is_launcher_state_path(relative->generic_string())) continue;
    const bool linked = internal::first_link_below(instance_dir, relative->parent_path()).has_value();
    if (!linked && internal::plain_file_sha256(instance_dir / *relative) == f.sha256) out.insert(f.path);
  }
  return out;
}

// A removal a killed process left, completed before the command: the state it began from and how
// many of the DLC's files the completion took out.
struct CompletedRemoval {
  InstalledDlcState state;
  std::uint64_t deleted = 0;
};

// Takes up each change a killed process left (recover_unfinished_dlc_changes), once the
// launcher's own places, those of the DLC `id` among them (none: empty), are found real; the
// removals it completed, by DLC id.
Result<std::map<std::string, CompletedRemoval>> take_up_unfinished(const fs::path& instance_dir, const std::string& id,
                                                                   const platform::LogSink& log,
                                                                   const DlcChangeFaults& faults) {
  if (auto real = check_dlc_own_places(instance_dir, id); !real) return tl::unexpected(real.error());
  std::vector<std::pair<std::string, DlcJournal>> completions;
  std::map<std::string, InstalledDlcState> leaving;
  std::set<std::string> disabling;
  // What each removal's files hold before anything is done again: the announced steps below may
  // take them out before the removal itself goes on.
  std::map<std::string, std::set<std::string>> holding;
  for (const std::string& id : dlc_folders_with_records(instance_dir)) {
    auto left = DlcJournal::take_up(instance_dir, id, log, faults);
    if (!left) return tl::unexpected(left.error());
    if (!*left) continue;
    if ((*left)->completion() == DlcCompletion::Remove) {
      leaving.emplace(id, (*left)->completion_state());
      holding.emplace(id, files_holding(instance_dir, (*left)->completion_state()));
    }
    if ((*left)->completion() == DlcCompletion::Disable) disabling.insert(id);
    completions.emplace_back(id, std::move(**left));
  }
  if (auto r = take_up_earlier_dlc_folders(instance_dir, leaving, disabling, log); !r) return tl::unexpected(r.error());
  // Steps announced by a change that has no journal left (reading the earlier folders); as a
  // taken-up journal's, never stopped or failed by a test but where a place fails.
  const DlcChangeFaults recovery{{}, {}, {}, faults.put_back_error, faults.synced, faults.rename_error};
  if (auto announced = DlcLayerChange::open(instance_dir, {}, nullptr, log, recovery); !announced) {
    return tl::unexpected(announced.error());
  }
  std::map<std::string, CompletedRemoval> removed;
  for (auto& [id, journal] : completions) {
    auto done = journal.completion() == DlcCompletion::Remove ? complete_removal(instance_dir, id, journal, log)
                                                              : complete_disable(instance_dir, id, journal, log);
    if (!done) return tl::unexpected(done.error());
    internal::log_line(log, fmt::format("[DLC] 已完成中断的 DLC {} 操作", id));
    if (journal.completion() != DlcCompletion::Remove) continue;
    const std::set<std::string> still = files_holding(instance_dir, journal.completion_state());
    const auto& before = holding.at(id);
    const auto deleted = std::count_if(before.begin(), before.end(), [&](const std::string& p) { return !still.contains(p); });
    removed.emplace(id, CompletedRemoval{journal.completion_state(), static_cast<std::uint64_t>(deleted)});
  }
  if (auto r = finish_half_done_disables(instance_dir, log, recovery); !r) return tl::unexpected(r.error());
  // A repair killed after it wrote a kept copy beneath the DLCs, before the record learned of it,
  // left its failure recorded: opening the layers then takes the copy as it stands, or removes it
  // where no layer names it (DlcBeneath::open), so no change reads a layer that is not there.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(failure_record_path(instance_dir), ec))) {
    auto beneath = DlcBeneath::open(instance_dir);
    if (!beneath) return tl::unexpected(beneath.error());
    if (auto saved = beneath->save(); !saved) return tl::unexpected(saved.error());
  }
  return removed;
}

// The opening every DLC command shares: the id checked, then whatever a killed change left taken
// up, so the command starts from a settled instance.
struct OpenedCommand {
  std::string id;
  std::map<std::string, CompletedRemoval> removed;  // the removals the take-up completed
};

Result<OpenedCommand> open_dlc_command(const fs::path& instance_dir, const std::string& dlc_id,
                                       const platform::LogSink& log, const DlcChangeFaults& faults) {
  auto id = checked_dlc_id(dlc_id);
  if (!id) return tl::unexpected(id.error());
  // A killed pack update wrote beneath the DLCs' files; its retry must find the layers as it left them.
  if (update_left_unfinished(instance_dir)) return fail(ErrorKind::Io, std::string(kUnfinishedUpdateText));
  auto removed = take_up_unfinished(instance_dir, *id, log, faults);
  if (!removed) return tl::unexpected(removed.error());
  return OpenedCommand{std::move(*id), std::move(*removed)};
}

struct InstalledDlc {
  std::string id;
  InstalledDlcState state;
};

// As open_dlc_command, for a command over a DLC that must be installed: its state read too.
Result<InstalledDlc> open_installed_dlc(const fs::path& instance_dir, const std::string& dlc_id,
                                        const platform::LogSink& log, const DlcChangeFaults& faults) {
  auto opened = open_dlc_command(instance_dir, dlc_id, log, faults);
  if (!opened) return tl::unexpected(opened.error());
  auto state = read_dlc_state(instance_dir, opened->id);
  if (!state) return tl::unexpected(state.error());
  return InstalledDlc{std::move(opened->id), std::move(*state)};
}

}  // namespace

Result<void> recover_unfinished_dlc_changes(const fs::path& instance_dir, const platform::LogSink& log,
                                            const DlcChangeFaults& faults) {
  if (auto r = take_up_unfinished(instance_dir, {}, log, faults); !r) return tl::unexpected(r.error());
  return {};
}

Result<DownloadModpackResult> install_dlc_package(const core::HttpClient& client, ProgressSink& events,
                                                  const DlcInstance& instance, const DlcInstallRequest& request,
                                                  const platform::LogSink& log, const DlcChangeFaults& faults) {
  auto opened = open_dlc_command(instance.dir, request.dlc_id, log, faults);
  if (!opened) return tl::unexpected(opened.error());
  const std::string& id = opened->id;
  const fs::path folder = dlc_state_dir(instance.dir, id);
  std::error_code ec;
  std::optional<InstalledDlcState> previous;
  if (request.must_be_installed || fs::exists(folder / "state.json", ec)) {
    auto state = read_dlc_state(instance.dir, id);
    if (!state) return tl::unexpected(state.error());
    previous = std::move(*state);
  }
  if (auto err = internal::make_folder_no_follow(instance.dir, folder)) {
    return fail(ErrorKind::Io, fmt::format("创建 DLC 状态目录失败: {}", *err));
  }
  // The installed version's package stays until the new one has passed every check; from here
  // on a failure undoes every step, so the instance, the package and the state stay as they were.
  fs::remove(folder / "package.zip.download", ec);
  // A first install that failed leaves no folder of the DLC behind, whether its journal could not
  // be started or the change was undone: one without a state would make every later command over
  // the DLC fail on reading it. What the undo could not take back stays in it.
  auto journal = DlcJournal::begin(instance.dir, id, faults);
  if (!journal) {
    if (!previous) ::rmdir(folder.c_str());
    return tl::unexpected(journal.error());
  }
  auto failed = [&](Error e) {
    auto answer = undone<DownloadModpackResult>(*journal, std::move(e), log);
    if (!previous) ::rmdir(folder.c_str());
    return answer;
  };
  auto staged = stage_package(client, events, instance, request, id, *journal);
  if (!staged) return failed(staged.error());
  InstalledDlcState state{1, id, staged->metadata.name, staged->metadata.version, true, request.now,
                          dlc_package_path(instance.dir, id).string(), records_of(staged->entries)};
  auto copied = write_version(instance, id, *staged, previous, state, *journal, log);
  if (!copied) return failed(copied.error());
  if (auto f = journal->finish(log); !f) return tl::unexpected(f.error());
  return result_for(instance, staged->metadata.version, request.download_url, *copied);
}

Result<DownloadModpackResult> set_dlc_enabled(const DlcInstance& instance, const std::string& dlc_id, bool enabled,
                                              const platform::LogSink& log, const DlcChangeFaults& faults) {
  auto opened = open_installed_dlc(instance.dir, dlc_id, log, faults);
  if (!opened) return tl::unexpected(opened.error());
  auto& [id, state] = *opened;
  std::string source = state.archive_path.value_or("");
  if (state.enabled == enabled) return result_for(instance, state.version, source, 0);
  // The state goes back where it was read, whatever id it records.
  state.dlc_id = id;
  state.enabled = enabled;
  if (!enabled) {
    // Once recorded, the disable is completed: by this call, or by the next change if it stops;
    // what it needs of the disk is checked before.
    if (auto can = check_dlc_can_leave(instance.dir, id, false, log); !can) return tl::unexpected(can.error());
    auto journal = DlcJournal::begin_completion(instance.dir, id, DlcCompletion::Disable, state, faults);
    if (!journal) return tl::unexpected(journal.error());
    auto deleted = complete_disable(instance.dir, id, *journal, log);
    if (!deleted) return tl::unexpected(deleted.error());
    return result_for(instance, state.version, source, *deleted);
  }
  fs::path package = dlc_package_path(instance.dir, id);
  std::error_code ec;
  // A recorded package outside the DLC's own folder is not this DLC's: a state file can come
  // from elsewhere, and it must not make enabling copy any file on the machine.
  if (state.archive_path && core::path_stays_within(*state.archive_path, dlc_state_dir(instance.dir, id)) &&
      fs::is_regular_file(*state.archive_path, ec)) {
    package = *state.archive_path;
  }
  if (!fs::is_regular_file(package, ec)) return fail(ErrorKind::NotFound, "缺少 DLC 本地缓存包，无法重新启用");
  auto entries = list_dlc_package_files(package);
  if (!entries) return tl::unexpected(entries.error());
  // As an install: a failure undoes every step, and the DLC stays disabled as it was.
  auto journal = DlcJournal::begin(instance.dir, id, faults);
  if (!journal) return tl::unexpected(journal.error());
  state.files = records_of(*entries);
  auto copied = enable_from(instance.dir, id, package, *entries, state, *journal, log);
  if (!copied) return undone<DownloadModpackResult>(*journal, copied.error(), log);
  if (auto f = journal->finish(log); !f) return tl::unexpected(f.error());
  return result_for(instance, state.version, source, *copied);
}

Result<DownloadModpackResult> remove_dlc(const DlcInstance& instance, const std::string& dlc_id,
                                         const platform::LogSink& log, const DlcChangeFaults& faults) {
  auto opened = open_dlc_command(instance.dir, dlc_id, log, faults);
  if (!opened) return tl::unexpected(opened.error());
  const std::string& id = opened->id;
  if (auto done = opened->removed.find(id); done != opened->removed.end()) {
    // The removal a killed process began is the one asked for, completed just now.
    const InstalledDlcState& was = done->second.state;
    return result_for(instance, was.version, was.archive_path.value_or(""), done->second.deleted);
  }
  auto read = read_dlc_state(instance.dir, id);
  if (!read) return tl::unexpected(read.error());
  const InstalledDlcState& state = *read;
  // Once recorded, the removal is completed: by this call, or by the next change if it stops;
  // what it needs of the disk is checked before, so one that cannot go on leaves the DLC installed.
  if (auto can = check_dlc_can_leave(instance.dir, id, true, log); !can) return tl::unexpected(can.error());
  auto journal = DlcJournal::begin_completion(instance.dir, id, DlcCompletion::Remove, state, faults);
  if (!journal) return tl::unexpected(journal.error());
  auto deleted = complete_removal(instance.dir, id, *journal, log);
  if (!deleted) return tl::unexpected(deleted.error());
  return result_for(instance, state.version, state.archive_path.value_or(""), *deleted);
}

}  // namespace vornic::packs
