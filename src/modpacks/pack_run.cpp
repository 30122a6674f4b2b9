/*
 * Carries one pack install inside an instance folder, either as a fresh extraction through
 * FreshInstallWriter or as an in-place merge through UpdateMerge, chosen once in the constructor.
 * Downloaded archives get temporary paths, which the destructor removes. place_archive and
 * stage_core_archive hold or stage archives and read the pack's manifest. The Modrinth and
 * CurseForge routes then place whatever still waits through a before_downloads hook, and take
 * folds each route's outcome into the public fields. finish_records ends a successful run and
 * abandon ends a failed one, and blocking disk work goes through run_blocking.
 */
#include "src/modpacks/pack_run.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/filesystem.h"
#include "src/bridge/run_blocking.h"
#include "vornic-core/text.h"
#include "vornic-packs/curseforge_pack.h"
#include "vornic-packs/failure_record.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/mrpack.h"
#include "vornic-packs/pack_extract.h"

namespace quenvar::modpacks {
namespace fs = std::filesystem;
namespace packs = vornic::packs;

namespace {

// Runs `work` on a blocking thread; a task that fails has `task_prefix` before its text.
template <class F>
tl::expected<void, std::string> on_blocking_thread(std::string_view task_prefix, F&& work) {
  // Two layers of failure: the outer error is the blocking task itself failing and gets the
  // prefix, while the inner one is the work's own error, passed on as its bare message.
  auto done = run_blocking(std::forward<F>(work));
  if (!done) return tl::unexpected(std::string(task_prefix) + done.error());
  if (!*done) return tl::unexpected(done->error().message);
  return {};
}

}  // namespace

PackRun::PackRun(fs::path dir, packs::EventTexts texts, packs::ProgressSink& events, const ModpackServices& services,
                 std::optional<packs::ModpackUpdateStrategy> update)
    : dir_(std::move(dir)), texts_(std::move(texts)), events_(events), services_(services) {
  // Exactly one of merge_ and fresh_ is engaged for the whole run, and every later method branches
  // on merge_ and otherwise dereferences fresh_.
  if (update) {
    merge_.emplace(dir_, *update, services_.before_update_placement, services_.log);
  } else {
    fresh_.emplace(dir_);
  }
}

PackRun::~PackRun() {
  // The error_code overload keeps the destructor from throwing, and an archive already removed,
  // such as an extracted core archive, just fails quietly here.
  for (const fs::path& archive : archives_) {
    std::error_code ec;
    fs::remove(archive, ec);
  }
}

tl::expected<fs::path, std::string> PackRun::archive_path(std::string_view name) {
  auto path = vornic::platform::unique_temp_path_beside(dir_ / name);
  if (!path) return tl::unexpected("创建下载文件失败: " + path.error().message);
  // Noted before it is returned, so the destructor removes the file even when its download never
  // finishes.
  archives_.push_back(*path);
  return *path;
}

tl::expected<void, std::string> PackRun::emit(std::string stage, std::uint8_t progress, std::string message) {
  // Only stage, progress and message vary per call; the payload's other two values are fixed to 0
  // and none here.
  auto sent = packs::emit_modpack_download_progress(
      events_, texts_.payload(std::move(stage), 0, std::nullopt, progress, std::move(message)));
  if (!sent) return tl::unexpected(sent.error().message);
  return {};
}

tl::expected<void, std::string> PackRun::place_archive(const fs::path& archive, std::string_view task_prefix,
                                                       const std::optional<packs::StagedManifest>& core,
                                                       bool needs_curseforge_manifest) {
  if (!merge_) {
    // Appended after any core archive held by stage_core_archive, so the listings are judged core
    // first and pack last, which judge_held_archives relies on.
    held_.push_back({archive, false});
    auto judged = on_blocking_thread(task_prefix, [&] { return judge_held_archives(true); });
    if (!judged) return judged;
    // A CurseForge pack's archives wait until its downloads and overrides are judged too:
    // install_curseforge_if_present extracts them then.
    if (manifest_) return {};
    return on_blocking_thread(task_prefix, [&] { return extract_held_archives(); });
  }
  // The lambda captures by reference; this is valid because the result is read right after
  // run_blocking returns.
  auto judged = on_blocking_thread(task_prefix, [&]() -> packs::Result<void> {
    auto staged = merge_->stage_archive(archive);
    if (!staged) return tl::unexpected(staged.error());
    // Read before anything is noted or placed: a manifest that does not decode fails the update
    // as it fails a fresh install, with the instance as it was.
    auto manifest = packs::pack_manifest(*staged, core);
    if (!manifest) return tl::unexpected(manifest.error());
    // Assigned even when the pack carries no CurseForge manifest, which leaves manifest_ empty so
    // the archive is placed below at once.
    manifest_ = std::move(*manifest);
    if (needs_curseforge_manifest && !manifest_) {
      return packs::fail(packs::ErrorKind::Format, std::string(kCurseForgeManifestMissing));
    }
    // Judges every staged file against the manifest before any of them is placed.
    return merge_->prepare_staged(manifest_);
  });
  if (!judged) return judged;
  // A CurseForge pack's archive waits until the pack's downloads and overrides are judged too:
  // install_curseforge_if_present places it then.
  if (manifest_) return {};
  return on_blocking_thread(task_prefix, [&] { return place_staged_archive(); });
}

tl::expected<std::optional<packs::StagedManifest>, std::string> PackRun::stage_core_archive(const fs::path& archive,
                                                                                           std::string_view task_prefix) {
  if (!merge_) {
    // Held as one to remove once extracted. Returning none means a fresh install's place_archive
    // gets no `core`, and judge_held_archives takes the first listing as the core instead.
    held_.push_back({archive, true});
    return std::nullopt;
  }
  std::optional<packs::StagedManifest> manifest;
  auto staged = on_blocking_thread(task_prefix, [&]() -> packs::Result<void> {
    // The Core role yields that archive's manifest, which the caller passes back to place_archive
    // as `core`.
    auto read = merge_->stage_archive(archive, packs::ArchiveRole::Core);
    if (!read) return tl::unexpected(read.error());
    manifest = std::move(*read);
    return {};
  });
  if (!staged) return tl::unexpected(staged.error());
  return manifest;
}

packs::PackInstallContext PackRun::context(std::uint8_t start, std::uint8_t end) {
  // The writer is the merge, seen as an OverrideWriter, for an update, and the fresh writer
  // otherwise. The file list is the merge's staged files, or archive_files_ as judge_held_archives
  // set it.
  return packs::PackInstallContext{
      dir_, texts_, events_, start, end, merge_ ? static_cast<packs::OverrideWriter*>(&*merge_) : &*fresh_, services_.log,
      {}, {}, extracted_folders_, merge_ ? merge_->staged_files() : archive_files_};
}

void PackRun::take(const packs::PackInstallOutcome& outcome) {
  // Counts and failures add up across routes and across place_archive's own additions.
  count += outcome.file_count;
  failures.insert(failures.end(), outcome.failures.begin(), outcome.failures.end());
  // The first non-empty game version sticks: with "1.20.1" already set, a later outcome carrying
  // "1.19" leaves it unchanged, while an empty outcome keeps the field unset.
  if (!game_version || game_version->empty()) {
    game_version = outcome.game_version.empty() ? std::nullopt : std::optional(outcome.game_version);
  }
  // Each outcome with a non-blank name overwrites the version, so the last one wins and a blank
  // name keeps the caller's value.
  if (outcome.version_name && !vornic::core::trim_ascii(*outcome.version_name).empty()) {
    version = *outcome.version_name;
  }
  // The route's downloaded files join the merge so that its final manifest lists them too.
  if (merge_) merge_->add_pack_files(outcome.written_files);
}

tl::expected<void, std::string> PackRun::install_modrinth(const fs::path& archive, std::uint8_t start, std::uint8_t end) {
  // A core archive held or staged before waits until the pack's index is read and its files judged.
  if (!merge_) {
    // Called directly rather than through on_blocking_thread. Without a manifest read, every held
    // file is judged; with nothing held, the writer is told two empty lists.
    if (auto judged = judge_held_archives(false); !judged) return tl::unexpected(judged.error().message);
  }
  auto ctx = context(start, end);
  if (merge_) {
    // Runs once the index's downloads are judged: the staged core files are judged with no
    // CurseForge manifest, then placed before the first download.
    ctx.before_downloads = [this]() -> packs::Result<void> {
      if (auto prepared = merge_->prepare_staged(std::nullopt); !prepared) return prepared;
      return place_staged_archive();
    };
  } else {
    ctx.before_downloads = [this] { return extract_held_archives(); };
  }
  auto outcome = packs::install_mrpack(archive, ctx, services_.modrinth_files);
  if (!outcome) return tl::unexpected(outcome.error().message);
  take(*outcome);
  return {};
}

tl::expected<bool, std::string> PackRun::install_modrinth_if_present(const fs::path& archive, std::uint8_t start,
                                                                     std::uint8_t end) {
  // Detection reads the archive's content, so a ".zip" that holds an index still takes this route.
  if (!packs::holds_mrpack_index(archive)) return false;
  if (auto installed = install_modrinth(archive, start, end); !installed) return tl::unexpected(installed.error());
  return true;
}

tl::expected<bool, std::string> PackRun::install_curseforge_if_present(const fs::path& archive, std::uint8_t start,
                                                                       std::uint8_t end) {
  // manifest_ comes only from place_archive, so without that call first this route reports no
  // pack.
  if (!manifest_) return false;
  // The key is resolved here, so a missing key fails only packs that reach the CurseForge route.
  auto api = services_.curseforge_api();
  if (!api) return tl::unexpected(api.error().message);
  auto ctx = context(start, end);
  if (merge_) {
    ctx.before_downloads = [this] { return place_staged_archive(); };
  } else {
    // The raw copy of the overrides folder goes again only where this extraction made it.
    ctx.before_downloads = [this, &ctx]() -> packs::Result<void> {
      // The context was built before this extraction, so the hook refreshes ctx's folder set with
      // the folders just made before the route writes overrides.
      auto extracted = extract_held_archives();
      ctx.extracted_folders = extracted_folders_;
      return extracted;
    };
  }
  auto outcome = packs::install_curseforge_pack_files(ctx, *manifest_, archive, *api, services_.curseforge_files);
  if (!outcome) return tl::unexpected(outcome.error().message);
  take(*outcome);
  return true;
}

tl::expected<void, std::string> PackRun::finish_records(const std::string& modpack_id, const std::string& instance_name,
                                                        const std::string& version_id, bool record_fresh_manifest) {
  // One timestamp serves both the manifest and the failure record.
  const std::uint64_t now = packs::unix_time_secs();
  if (merge_) {
    // On success, finish yields the number of changed files, which is logged.
    auto merged = run_blocking([&] { return merge_->finish(version, now); });
    if (!merged) return tl::unexpected("等待更新任务失败: " + merged.error());
    if (!*merged) return tl::unexpected(merged->error().message);
    if (services_.log) services_.log("[MODPACK] 更新完成: " + std::to_string(**merged) + " 个文件变更，版本 " + version);
    // Once the merge is reset, a later abandon() records nothing and later context calls take the
    // fresh branch.
    merge_.reset();  // done: nothing left to record after a later failure
  } else if (record_fresh_manifest) {
    // The recording's result is used only for the log line and never fails the install.
    auto recorded = run_blocking([&] { return packs::record_install_manifest(dir_, version, now); });
    if (recorded && *recorded && services_.log) {
      services_.log("[MODPACK] 记录安装清单: " + std::to_string(**recorded) + " 个文件，版本 " + version);
    }
  }
  // With failures, a record is written and its path kept for the result; with none, any earlier
  // record is deleted and the deletion's outcome is ignored.
  if (!failures.empty()) {
    auto written = packs::write_failure_record(dir_, packs::DownloadFailureMarker{1, modpack_id, instance_name,
                                                                                 version_id, now, failures});
    if (!written) return tl::unexpected(written.error().message);
    failure_record_path = written->string();
  } else {
    (void)packs::delete_failure_record(dir_);
  }
  return {};
}

packs::Result<void> PackRun::judge_held_archives(bool reads_manifest) {
  std::vector<packs::PackContentListing> listings;
  for (const HeldArchive& archive : held_) {
    // Each held archive is listed where it lies, without extracting anything.
    auto listed = packs::list_pack_content(archive.path, dir_);
    // An unsafe path fails at once, while any other listing error falls back to extraction.
    if (!listed && listed.error().kind == packs::ErrorKind::UnsafePath) return tl::unexpected(listed.error());
    if (!listed) {
      // The extraction reads the archive its own way, and says in its own words what it meets.
      if (auto extracted = extract_held_archives(); !extracted) return extracted;
      // The Modrinth route passes false and stops here, with no manifest read.
      if (!reads_manifest) return {};
      auto read = packs::read_curseforge_manifest(dir_);
      if (!read) return tl::unexpected(read.error());
      manifest_ = std::move(*read);
      return {};
    }
    listings.push_back(std::move(*listed));
  }
  std::optional<std::string> pack_overrides;
  if (reads_manifest && !listings.empty()) {
    // As the extraction leaves it: the pack's over the core archive's, both over the instance's.
    const bool is_held = std::any_of(listings.begin(), listings.end(),
                                     [](const packs::PackContentListing& l) { return l.manifest.held; });
    std::optional<packs::StagedManifest> core;
    // A core exists only with two or more listings; with one, the front is the pack itself.
    if (listings.size() > 1) core = listings.front().manifest;
    auto read = is_held ? packs::pack_manifest(listings.back().manifest, core) : packs::read_curseforge_manifest(dir_);
    if (!read) return tl::unexpected(read.error());
    manifest_ = std::move(*read);
    if (manifest_) pack_overrides = packs::curseforge_overrides_prefix(*manifest_);
  }
  std::vector<fs::path> files;
  std::vector<fs::path> folders;
  for (std::size_t i = 0; i < listings.size(); ++i) {
    // Only the last listing is the pack's, and only when a manifest is read is its overrides copy
    // routed away.
    const bool is_pack = reads_manifest && i + 1 == listings.size();
    auto route_writes = [&](const fs::path& p) {
      // generic_string uses '/', so the prefix match behaves the same whatever the platform's
      // separator.
      return is_pack && pack_overrides && p.generic_string().starts_with(*pack_overrides);
    };
    for (fs::path& file : listings[i].files) {
      if (!route_writes(file)) files.push_back(std::move(file));
    }
    for (fs::path& folder : listings[i].folders) {
      if (!route_writes(folder)) folders.push_back(std::move(folder));
    }
  }
  // Kept for context(), which hands the route the files these archives will place.
  archive_files_ = files;
  if (auto told = fresh_->prepare(files, folders); !told) {
    const packs::PrepareFailure& refused = told.error();
    // A refusal tied to no relative path reports the bare detail.
    if (refused.relative.empty()) return packs::fail(packs::ErrorKind::Io, refused.failure.detail);
    // The CreateFile stage picks the file text; any other stage picks the directory text.
    const bool at_the_place = refused.failure.stage == packs::OverrideWriteFailure::Stage::CreateFile;
    return packs::fail(packs::ErrorKind::Io, (at_the_place ? "创建文件失败: " : "创建目录失败: ") + refused.failure.detail);
  }
  return {};
}

packs::Result<void> PackRun::extract_held_archives() {
  // Works front first and erases only after a success, so a failed extraction leaves that archive
  // and the later ones held.
  while (!held_.empty()) {
    std::vector<std::string> made;
    const HeldArchive& archive = held_.front();
    auto extracted = packs::extract_pack_content(archive.path, dir_, services_.log, &made);
    // Folders are noted even when the extraction fails, before its result is checked.
    extracted_folders_.insert(made.begin(), made.end());
    if (!extracted) return tl::unexpected(extracted.error());
    count += *extracted;
    // Only the core archive goes now; the pack's stays for the overrides and the destructor
    // removes it.
    if (archive.goes_once_extracted) {
      std::error_code ec;
      fs::remove(archive.path, ec);
    }
    held_.erase(held_.begin());
  }
  return {};
}

packs::Result<void> PackRun::place_staged_archive() {
  // Yields the number of files placed.
  auto placed = merge_->place_staged();
  if (!placed) return tl::unexpected(placed.error());
  count += *placed;
  return {};
}

void PackRun::abandon() {
  // A fresh install has no merge and records nothing here.
  if (merge_) merge_->record_partial(version, packs::unix_time_secs());
}

}  // namespace quenvar::modpacks
