#pragma once
// Updating an installed pack in place: every file of the new version (archive entries, override
// files, downloads, the launch document) is decided under the chosen strategy against the last
// manifest, files the new version dropped are removed as the strategy says, and the manifest is
// rewritten with everything the pack put there. The player's own paths are never touched.
// Before it places a file the update notes it in the instance's update record, so an update a
// killed process left unfinished is counted by the next one (update_journal.h).
// At a path an enabled DLC holds, the update judges and writes the layer beneath the DLCs as if
// no DLC were there (pack_file_places.h): the DLC's file stays in place under every strategy, and the
// manifest lists what lies beneath, never the DLC's bytes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-packs/curseforge_pack.h"
#include "vornic-packs/error.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/override_writer.h"
#include "vornic-packs/pack_file_places.h"
#include "vornic-packs/update_journal.h"
#include "vornic-packs/update_staging.h"
#include "vornic-packs/update_strategy.h"

namespace vornic::packs {

namespace internal {
class UpdateDecisions;
}

// The moments at which a test stops an update as a killed process would.
enum class UpdateStep {
  Write,   // about to write `relative`; the record holds what stands there
  Rename,  // the new bytes wait under a temporary name; the record holds the digest they have
  Remove,  // about to remove `relative` (a dropped file, one in the way of a new file, or a
           // replaced loader's "versions/" folder); the record holds the file's removal, or the
           // loader's document
  Finish,  // `relative` is the manifest about to be written, or the record about to be removed
};
// Where a test stops an update: called at each step above. Empty in use.
using UpdatePlacementSeam = std::function<void(UpdateStep step, const std::string& relative)>;

// One update of one instance. Hand it to the pack installers as their override writer; it
// also merges whole archives (the plain pack, a core archive) through a staging folder
// (update_staging.h).
class UpdateMerge final : public OverrideWriter {
 public:
  // Reads the last manifest; without one every file counts as unlisted and nothing is removed.
  // A record left by an unfinished update adds what it knows: a path holding the bytes the update
  // placed there is the pack's at that digest; one holding what stood there before stays as the
  // manifest had it; anything else is the player's change, listed so the strategy judges it
  // changed. A recorded removal whose path holds neither the listed bytes nor those it held when
  // the removal was noted (missing, or a file the player put there since) leaves the list, as
  // after the update unkilled: a version that ships the path again places it as new, and a
  // player's file there is never taken for the pack's; one still holding those bytes is the
  // pack's, and goes as the strategy says. A path of a record of an earlier release, which notes
  // no placement, holding other bytes than what stood there counts as the player's change too
  // (logged, as the update cannot tell it from the pack's). The launch documents the record
  // notes join those standing now as the documents before this update; those standing now are
  // noted, written with the record's first commit.
  UpdateMerge(std::filesystem::path instance_dir, ModpackUpdateStrategy strategy,
              UpdatePlacementSeam before_placing = {}, platform::LogSink log = {});
  ~UpdateMerge() override;

  // A folder entry follows the files below it: it is made, once the way is cleared, where the
  // update places one of them, or where nothing but folders stands on its way; otherwise it is
  // left as it is, as they are (a preserved folder is never made).
  tl::expected<void, OverrideWriteFailure> make_directory(const std::filesystem::path& relative) override;
  // Decides each file and records those it will place, with one sync for all of them. A path
  // is decided once for the whole update: every later write of it (a second override folder, the
  // pack's archive after the core archive, an override over a download) follows that decision,
  // so the last writer's bytes stay, as in a fresh install.
  // What stands in the way of a file it will place (a file where a folder is needed, a folder
  // where the file goes) is removed first, before anything is placed, when the strategy would
  // remove it (balanced: the pack's, unchanged; overwrite: anything the pack dropped), a folder
  // only with everything in it; otherwise the file is refused (PrepareFailure, naming what is in
  // the way and why) and nothing is placed or removed. A link is never replaced nor passed
  // through: one on the way or at the place of a file the strategy would place refuses it.
  // Under "conservative" such a file is skipped, named in the log, and the listed files that kept
  // it out stay listed (finish). A file of the new version above another of its files (told now
  // or before) refuses the deeper one, as no install can place both.
  tl::expected<void, PrepareFailure> prepare(const std::vector<std::filesystem::path>& relatives) override;
  tl::expected<bool, OverrideWriteFailure> write_file(const std::filesystem::path& relative,
                                                      const OverrideContent& content) override;
  // A pack download is decided like any other pack file.
  bool accepts_download(const std::filesystem::path& relative) override;
  // Where a DLC holds the path, the download goes to the layer beneath: the place every writer of
  // the path has for the whole update.
  std::optional<std::filesystem::path> download_place(const std::filesystem::path& relative) override;
  // Records the digest of the downloaded bytes before they take their place.
  tl::expected<void, std::string> placing_download(const std::filesystem::path& relative,
                                                   const std::filesystem::path& temporary) override;
  // The download counts as a copy now that its bytes are in place, written or found there; beneath
  // a DLC the layer record learns of them.
  void placed_download(const std::filesystem::path& relative, const std::filesystem::path& place) override;
  // Only what this merge copied: a file it kept, or one that was there before, is not the run's.
  bool placed_by_run(const std::filesystem::path& relative) const override;

  // Extracts the archive into a staging folder of its own below ".update-staging" (the update's
  // first call clears what an earlier run left there) and reads its root "manifest.json". Nothing
  // is noted or placed: the files wait for prepare_staged. Two of its entries that cannot both
  // be extracted fail first with "创建目录失败: {above} 挡在 {below} 的路径上: 它是新版本仍包含的文件"
  // (a folder entry named with "/" at its end); so does an entry that would not fit its place in
  // the instance (core::check_pack_place's text). Errors: "清理旧 staging 目录失败: {e}",
  // "创建 staging 目录失败: {e}", "读取 staging 目录失败 {directory}: {e}", "读取 staging 文件失败
  // {path}: {e}" (never passed over), those of extract_zip_safely.
  Result<StagedManifest> stage_archive(const std::filesystem::path& archive, ArchiveRole role = ArchiveRole::Pack);
  // Prepares the files staged since the last call, so what must stay in the way fails the update
  // before anything is placed. A pack archive's files below the overrides folder of `manifest`
  // (the pack's CurseForge manifest) are left to the CurseForge route, which writes them into
  // place; a core archive's are all prepared. Errors: "创建目录失败: {e}" (something on a file's
  // way, or a file of the new version above it), "复制更新文件失败 {path}: {e}" (a folder, a link
  // or a special file at its place), "写入更新记录失败: {e}", and "读取 DLC 层记录失败 {path}: {e}"
  // (the DLCs' layer record, read when the update began).
  Result<void> prepare_staged(const std::optional<CurseForgeManifest>& manifest);
  // Begins placing: every route calls it once the whole new version is judged (the pack's files,
  // its downloads and a core archive), and only then does anything in the way of them go. Then
  // places the prepared staged files, archive by archive in the order staged, and removes the
  // staging folder; yields the copies made (0 when none wait). Errors: "创建目录失败: {e}",
  // "复制更新文件失败 {path}: {e}", "写入更新记录失败: {e}".
  Result<std::uint64_t> place_staged();
  // The staged files that wait to be placed (UpdateStaging::waiting_files).
  std::vector<std::filesystem::path> staged_files() const { return staging_.waiting_files(); }

  // Files a route wrote itself (downloads, the launch document): part of the new version.
  void add_pack_files(const std::set<std::string>& relative_paths);

  // Removes what the new version dropped (balanced: unchanged files only; overwrite: all;
  // conservative: none), each removal recorded first, with the folders that leaves empty (and
  // those a killed update's recorded removals left empty), and the loader folders of launch
  // documents gone since the update began (remove_replaced_loader_versions). Nothing is removed
  // through a link: a dropped file behind one stays, unlisted, named in the log. Then writes the
  // manifest of every pack file now on disk (a listed file of the new version that is missing,
  // the player's deletion, stays listed at its old digest, so no later update takes it for new;
  // a listed file "conservative" kept in a new file's way stays listed at its old digest while it
  // is a plain file) and drops the update record. Yields the change count of the whole update
  // (copies and attempted deletions). Fails, changing nothing, while staged files wait.
  Result<std::uint64_t> finish(const std::string& version, std::uint64_t now_secs);

  // After a failure part way: removes the loader folders of launch documents already gone,
  // keeps the old entries and records the files already replaced at their new digests, so the
  // next update judges them as the pack's, then drops the update record. Best effort: a manifest
  // that cannot be written leaves the record for the next update.
  void record_partial(const std::string& version, std::uint64_t now_secs);

  // The launcher-generated documents in the instance root now: "<id>" (without ".json") -> the
  // folder names under "versions/" where the launch installs that document's loader.
  std::map<std::string, std::vector<std::string>> generated_documents() const;
  // After the route wrote its own document: the loader folders of documents that existed before
  // and are gone now are removed, so the launch never picks the old loader or game version; never
  // through a linked "versions" folder (named in the log instead).
  void remove_replaced_loader_versions(const std::map<std::string, std::vector<std::string>>& before) const;

 private:
  // The decision on `rel`: made by prepare() (for it alone when it was not told of it).
  tl::expected<bool, PrepareFailure> decision(const std::string& rel);
  // The digest of what `rel` holds for the update: the layer beneath a DLC that covers it, else
  // the plain file in place (none: nothing, a folder, a link).
  std::optional<std::string> standing(const std::string& rel) const;
  void note_copied(std::string rel);
  // Writes the manifest, with the record naming its digest first.
  Result<void> hand_over(const InstallManifest& manifest);
  // The old manifest with what the record says (see the constructor). `kept_as_players`, when
  // given, gets the paths of an earlier release's record counted as the player's.
  std::map<std::string, std::string> with_recorded_changes(std::vector<std::string>* kept_as_players = nullptr) const;
  // Records, then removes, the files the new version dropped, as the strategy says, and the
  // folders that leaves empty.
  Result<void> remove_dropped_files();
  // Records each of `relatives` as removed and commits the record, then removes them.
  template <typename Paths>
  Result<void> remove_recorded(const Paths& relatives);
  // Removes the folders above `relative` that are empty now, up to the instance, a preserved
  // folder or a link.
  void remove_emptied_folders(const std::string& relative) const;
  // Says in the log that `rel` stays because the folder `link` above it is a link.
  void log_kept_behind_link(const std::string& rel, const std::string& link) const;
  // Records, then makes, the removals the decisions planned.
  Result<void> clear_the_way();
  // Before a file the update places takes its path: the first time, placing begins and what the
  // decisions planned to clear goes; then the record is committed.
  Result<void> ready_to_place();

  std::filesystem::path root_;
  ModpackUpdateStrategy strategy_;
  PackFilePlaces places_;  // where each pack file goes, beneath the enabled DLCs or in place
  std::optional<std::string> beneath_failure_;  // the layer record could not be read
  std::map<std::string, std::string> old_;  // path -> digest of the last manifest
  UpdateJournal record_;
  UpdatePlacementSeam before_placing_;
  platform::LogSink log_;
  std::map<std::string, std::vector<std::string>> documents_before_;
  std::unique_ptr<internal::UpdateDecisions> decisions_;  // reads old_ and places_
  UpdateStaging staging_;
  bool placing_begun_ = false;  // everything is judged and the way cleared; later calls clear their own
  bool folded_ = false;  // the record of an unfinished update added to the old manifest
  std::optional<std::string> record_failure_;
  std::mutex placing_;  // downloads are placed from several threads
  std::set<std::string> copied_;
  std::uint64_t changes_ = 0;
  InstanceOverrideWriter direct_;
};

}  // namespace vornic::packs
