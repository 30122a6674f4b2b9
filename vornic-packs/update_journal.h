#pragma once
// The journal of an in-place update in progress, ".quenvar-update-record" in the instance (the name
// on disk stays, so a killed earlier release's journal is still found): before the update decides to
// place a file, the journal holds the file's path and what stood there (its
// SHA-256, or nothing); once the new bytes are ready, before they take the path, it also holds
// the digest being placed. An update that a killed process left unfinished leaves its record
// behind; the next update of the instance judges each recorded path by what stands there now
// (update_merge.h), and drops the record once its own manifest is written.
//
// One JSON object a line, appended:
// - {"path": P, "sha256": D, "placed": null}: what stood at P (D null when nothing, or no plain
//   file, stood there). The first line of a path holds what stood there before any update touched
//   it. Lines of the previous release carry no "placed" key: their paths record no placement.
// - {"path": P, "placed": D}: the update is about to put the bytes of digest D at P.
// - {"path": P, "removed": true, "held": D}: the update is about to remove the pack's file at P
//   (a file the new version dropped, or one in the way of a new file), which holds the bytes of
//   digest D (null when unknown; lines of the previous release carry no "held"). While P stays
//   missing it is no player's deletion; other bytes there later are the player's.
// - {"document": I, "folders": [F...]}: a launch document "I.json" the launcher generated stood in
//   the root when the update began, its loader installed in the folders "versions/F"; written
//   before the update may delete the document, so the folders of a document gone for good are
//   still known to be removed.
// - {"manifest": D}: the update is about to write the manifest whose text has digest D. When the
//   last line is one and the manifest on disk has that digest, the manifest took the record over
//   and the record says nothing more.
// Read and its folder synced through the journal every change in progress uses (internal/journal.h);
// a line a kill cut short is skipped.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornic-packs/error.h"

namespace vornic::packs {

namespace internal {
class Journal;
}

inline constexpr std::string_view kUpdateJournalName = ".quenvar-update-record";
// A SHA-256 no file has: the digest a path the player changed is listed at when no digest of it
// is known (nothing stood there and nothing was placed), so it compares as changed.
inline constexpr std::string_view kNoFileDigest = "0000000000000000000000000000000000000000000000000000000000000000";

class UpdateJournal {
 public:
  // Reads the record an earlier update left in `instance_dir`, if any; nothing is written yet.
  // A path that would leave the instance is dropped, as the manifest's are. A record its manifest
  // took over is removed at once and reads as none.
  explicit UpdateJournal(std::filesystem::path instance_dir);
  UpdateJournal(UpdateJournal&& other) noexcept;
  UpdateJournal& operator=(UpdateJournal&&) = delete;
  UpdateJournal(const UpdateJournal&) = delete;
  UpdateJournal& operator=(const UpdateJournal&) = delete;
  ~UpdateJournal();

  // Notes what stands at the instance-relative `relative` now, `standing` (the layer beneath a
  // DLC's file, where one covers it), unless the record has the path already. Held in memory
  // until commit.
  void note(const std::string& relative, std::optional<std::string> standing);

  // Appends the lines noted since the last commit and makes them durable (one sync for all of
  // them), so a file placed after it is never untracked. Nothing to do without new lines.
  // "写入更新记录失败: {e}".
  Result<void> commit();

  // Notes that the bytes of digest `digest` are about to take the recorded path `relative` and
  // makes that durable at once. Safe to call from several threads. "写入更新记录失败: {e}".
  Result<void> place(const std::string& relative, const std::string& digest);

  // Notes that the file at `relative` is about to be removed, with the digest it holds now, `held`
  // (what lies beneath a DLC's file, where one covers it). Held in memory until commit.
  void note_removal(const std::string& relative, std::optional<std::string> held);

  // Notes a generated launch document and the folders of its loader, unless the record has it
  // already. Held in memory until commit.
  void note_document(const std::string& id, const std::vector<std::string>& folders);

  // Notes and makes durable the digest of the manifest text about to be written.
  // "写入更新记录失败: {e}".
  Result<void> hand_over(const std::string& manifest_digest);

  // Removes the record (after the manifest took over what it knew). Best effort.
  void drop();

  // Each recorded path with what stood there before an update placed anything there.
  const std::map<std::string, std::optional<std::string>>& before() const { return before_; }
  // Whether the record of `relative` notes placements (written by this release): then a path
  // without a placed digest was never placed.
  bool notes_placement(const std::string& relative) const { return notes_placement_.contains(relative); }
  // The digest last noted as placed at `relative`, if any.
  std::optional<std::string> placed(const std::string& relative) const;
  // The paths an update noted it was about to remove.
  const std::set<std::string>& removed() const { return removed_; }
  // The digest of what `relative` held when the update noted its removal, if known.
  std::optional<std::string> removed_held(const std::string& relative) const;
  // The generated launch documents noted: id -> the loader's folder names under "versions/".
  const std::map<std::string, std::vector<std::string>>& documents() const { return documents_; }
  // Every path the record names: noted, placed or removed.
  std::set<std::string> paths() const;

 private:
  Result<void> commit_pending();  // commit() with the lock held

  std::filesystem::path root_;
  // Written through the same journal, from the first commit on; it closes a line a kill cut short
  // before the next one.
  std::unique_ptr<internal::Journal> file_;
  bool on_disk_ = false;  // a record file stands (left by a killed update, or written by this one)
  std::map<std::string, std::optional<std::string>> before_;
  std::set<std::string> notes_placement_;
  std::map<std::string, std::string> placed_;
  std::set<std::string> removed_;
  std::map<std::string, std::string> removed_held_;
  std::map<std::string, std::vector<std::string>> documents_;
  std::vector<nlohmann::ordered_json> pending_;  // noted, not yet written
  std::mutex mutex_;  // place() runs on the download threads
};

// Whether an update a killed process left unfinished has its record in the instance; a record
// its manifest took over is removed first and counts as none.
bool update_left_unfinished(const std::filesystem::path& instance_dir);

}  // namespace vornic::packs
