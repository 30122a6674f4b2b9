#include "vornic-packs/update_merge.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/sha.h"
#include "vornic-packs/internal/loader_version_folders.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/no_follow_walk.h"
#include "vornic-packs/internal/plain_file_digest.h"
#include "vornic-packs/internal/update_decisions.h"

namespace vornic::packs {
namespace fs = std::filesystem;

UpdateMerge::UpdateMerge(fs::path instance_dir, ModpackUpdateStrategy strategy, UpdatePlacementSeam before_placing,
                         platform::LogSink log)
    : root_(std::move(instance_dir)),
      strategy_(strategy),
      places_(root_),
      record_(root_),
      before_placing_(std::move(before_placing)),
      log_(std::move(log)),
      staging_(root_),
      direct_(root_) {
  if (auto places = PackFilePlaces::open(root_)) {
    places_ = std::move(*places);
  } else {
    beneath_failure_ = places.error().message;
  }
  if (auto old = read_install_manifest(root_)) old_ = std::move(*old);
  std::vector<std::string> kept_as_players;
  auto with_record = with_recorded_changes(&kept_as_players);
  folded_ = with_record != old_;
  old_ = std::move(with_record);
  for (const std::string& rel : kept_as_players) {
    internal::log_line(log_, fmt::format("[MODPACK] 保留玩家的文件（此整合包上次更新被中断）: {}",
                                         platform::log_quoted(rel)));
  }
  decisions_ = std::make_unique<internal::UpdateDecisions>(root_, strategy_, places_, old_, log_);
  // A document the route deletes is in the record before it goes, so a killed update's
  // successor still removes its loader's folders.
  documents_before_ = record_.documents();
  for (auto& [id, folders] : generated_documents()) {
    record_.note_document(id, folders);
    documents_before_.insert_or_assign(id, std::move(folders));
  }
}

UpdateMerge::~UpdateMerge() = default;

std::map<std::string, std::string> UpdateMerge::with_recorded_changes(std::vector<std::string>* kept_as_players) const {
  std::map<std::string, std::string> files = old_;
  for (const auto& [rel, before] : record_.before()) {
    if (core::is_preserved_user_path(rel) || core::is_launcher_state_path(rel)) continue;
    auto now = standing(rel);
    auto placed = record_.placed(rel);
    if (placed && now == placed) {
      files[rel] = std::move(*placed);  // the pack's, as the killed update left it
    } else if (now != before) {
      // Neither the pack's new bytes nor what stood there: the player's change since, listed at a
      // digest the file does not have, so the strategy keeps it as it keeps any changed file. An
      // earlier release noted no placement, so its placed bytes cannot be told from the player's.
      files[rel] = placed ? *placed : before ? *before : std::string(kNoFileDigest);
      if (!record_.notes_placement(rel) && kept_as_players) kept_as_players->push_back(rel);
    }
  }
  for (const std::string& rel : record_.removed()) {
    auto listed = files.find(rel);
    if (listed == files.end()) continue;
    // Removed by the pack, not deleted by the player: a version that ships it again places it.
    // Other bytes there now than the listed ones or those the update was removing are the
    // player's, put there since: no longer the pack's, as after the update unkilled.
    auto now = standing(rel);
    if (now != listed->second && (!now || now != record_.removed_held(rel))) files.erase(listed);
  }
  return files;
}

tl::expected<void, OverrideWriteFailure> UpdateMerge::make_directory(const fs::path& relative) {
  const std::string rel = relative.generic_string();
  if (core::is_preserved_user_path(rel + "/")) return {};
  if (decisions_->places_below(rel)) {
    if (auto ready = ready_to_place(); !ready) {
      return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::WriteFile, root_ / rel, ready.error().message});
    }
  } else if (auto stop = internal::first_not_a_folder(root_, relative); stop && stop->status.type() != fs::file_type::not_found) {
    return {};  // kept, as the files below it are
  }
  return direct_.make_directory(relative);
}

tl::expected<void, PrepareFailure> UpdateMerge::prepare(const std::vector<fs::path>& relatives) {
  if (beneath_failure_) return tl::unexpected(PrepareFailure{{}, {OverrideWriteFailure::Stage::WriteFile, root_, *beneath_failure_}});
  // Each file the update places is noted with what stands there before anything moves.
  auto decided = decisions_->decide(relatives, [&](const std::string& rel) { record_.note(rel, standing(rel)); });
  if (!decided) return decided;
  auto committed = record_.commit();
  if (!committed) return tl::unexpected(PrepareFailure{{}, {OverrideWriteFailure::Stage::WriteFile, root_, committed.error().message}});
  // Once placing has begun, what this call judged goes in the way of its files at once: no
  // planned removal waits for a later call to carry it out.
  if (placing_begun_) {
    if (auto cleared = clear_the_way(); !cleared) {
      return tl::unexpected(PrepareFailure{{}, {OverrideWriteFailure::Stage::WriteFile, root_, cleared.error().message}});
    }
  }
  return {};
}

tl::expected<bool, PrepareFailure> UpdateMerge::decision(const std::string& rel) {
  if (!decisions_->decided(rel)) {
    if (auto prepared = prepare(std::vector<fs::path>{fs::path(rel)}); !prepared) return tl::unexpected(prepared.error());
  }
  // Kept for the whole update: a path written twice (both override folders, the core archive and
  // then the pack's) takes the last writer's bytes, as a fresh install does, and a second writer
  // never takes the first one's bytes for the player's change.
  return *decisions_->decided(rel);
}

std::optional<std::string> UpdateMerge::standing(const std::string& rel) const { return places_.standing(rel); }

Result<void> UpdateMerge::clear_the_way() {
  const internal::WayToClear& way = decisions_->way_to_clear();
  if (way.files.empty() && way.folders.empty()) return {};
  if (auto removed = remove_recorded(way.files); !removed) return removed;
  std::vector<std::string> deepest_first(way.folders.rbegin(), way.folders.rend());
  std::stable_sort(deepest_first.begin(), deepest_first.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (const std::string& rel : deepest_first) {
    // Empty by now; one that is not stays, and the placement says why.
    (void)platform::remove_empty_dir_below(root_, rel);
  }
  decisions_->way_cleared();
  return {};
}

Result<void> UpdateMerge::ready_to_place() {
  if (!placing_begun_) {
    placing_begun_ = true;
    if (auto cleared = clear_the_way(); !cleared) return cleared;
  }
  return record_.commit();
}

void UpdateMerge::log_kept_behind_link(const std::string& rel, const std::string& link) const {
  internal::log_line(log_, fmt::format("[MODPACK] 保留链接之后的 {}: {} 是链接", platform::log_quoted(rel),
                                       platform::log_quoted(link)));
}

void UpdateMerge::note_copied(std::string rel) {
  copied_.insert(std::move(rel));
  ++changes_;
}

tl::expected<bool, OverrideWriteFailure> UpdateMerge::write_file(const fs::path& relative,
                                                                 const OverrideContent& content) {
  std::string rel = relative.generic_string();
  auto place = decision(rel);
  if (!place) return tl::unexpected(place.error().failure);
  if (!*place) return false;
  if (auto ready = ready_to_place(); !ready) {
    return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::WriteFile, root_ / rel, ready.error().message});
  }
  if (before_placing_) before_placing_(UpdateStep::Write, rel);
  // The digest of the bytes is recorded once they are all written, before they take the path.
  const OverrideContent recorded = [&](const std::function<bool(std::span<const std::byte>)>& write)
      -> tl::expected<void, std::string> {
    core::Hasher hasher(core::DigestKind::Sha256);
    bool whole = true;
    auto read = content([&](std::span<const std::byte> chunk) {
      hasher.update(chunk);
      whole = write(chunk);
      return whole;
    });
    if (!read || !whole) return read;
    if (auto placed = record_.place(rel, hasher.hex()); !placed) return tl::unexpected(placed.error().message);
    if (before_placing_) before_placing_(UpdateStep::Rename, rel);
    return {};
  };
  const fs::path at = places_.place(rel);
  auto written = direct_.write_file(at, recorded);
  if (!written) return tl::unexpected(written.error());
  if (auto noted = places_.placed(rel, at); !noted) {
    return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::WriteFile, root_ / rel, noted.error().message});
  }
  note_copied(std::move(rel));
  return true;
}

bool UpdateMerge::accepts_download(const fs::path& relative) {
  std::string rel = relative.generic_string();
  auto place = decision(rel);
  if (!place) {
    if (!record_failure_) record_failure_ = place.error().failure.detail;
    return false;
  }
  if (!*place) return false;
  // The download lands later, once everything is judged (placing_download): nothing is placed or
  // removed for it yet, a core archive may still refuse the update. It counts as a change once
  // its bytes are in place (placed_download).
  copied_.insert(std::move(rel));
  return true;
}

std::optional<fs::path> UpdateMerge::download_place(const fs::path& relative) {
  const std::string rel = relative.generic_string();
  if (!places_.beneath_dlcs(rel)) return std::nullopt;
  return places_.place(rel);
}

tl::expected<void, std::string> UpdateMerge::placing_download(const fs::path& relative, const fs::path& temporary) {
  const std::string rel = relative.generic_string();
  auto digest = sha256_hex_of_file(temporary);
  if (!digest) return tl::unexpected(digest.error().message);
  std::lock_guard lock(placing_);
  if (auto ready = ready_to_place(); !ready) return tl::unexpected(ready.error().message);
  if (auto placed = record_.place(rel, *digest); !placed) return tl::unexpected(placed.error().message);
  if (before_placing_) before_placing_(UpdateStep::Rename, rel);
  return {};
}

void UpdateMerge::placed_download(const fs::path& relative, const fs::path& place) {
  std::lock_guard lock(placing_);
  ++changes_;
  // A layer record that cannot be written now keeps what it learnt in memory: finish() writes it,
  // or fails the update, so no failure record names a file whose bytes the record holds.
  (void)places_.placed(relative.generic_string(), place);
}

bool UpdateMerge::placed_by_run(const fs::path& relative) const { return copied_.contains(relative.generic_string()); }

Result<StagedManifest> UpdateMerge::stage_archive(const fs::path& archive, ArchiveRole role) {
  return staging_.stage(archive, role);
}

Result<void> UpdateMerge::prepare_staged(const std::optional<CurseForgeManifest>& manifest) {
  return staging_.prepare(*this, manifest);
}

Result<std::uint64_t> UpdateMerge::place_staged() {
  const std::uint64_t before = changes_;
  // Every route calls this once all of the new version is judged: placing begins here, with
  // what stands in the way of it.
  if (auto ready = ready_to_place(); !ready) return tl::unexpected(ready.error());
  if (auto placed = staging_.place(*this); !placed) return tl::unexpected(placed.error());
  return changes_ - before;
}

void UpdateMerge::add_pack_files(const std::set<std::string>& relative_paths) {
  decisions_->add_pack_files(relative_paths);
}

template <typename Paths>
Result<void> UpdateMerge::remove_recorded(const Paths& relatives) {
  // Recorded before the first goes: a removal the next update finds missing is the pack's.
  for (const std::string& rel : relatives) record_.note_removal(rel, standing(rel));
  if (auto committed = record_.commit(); !committed) return tl::unexpected(committed.error());
  for (const std::string& rel : relatives) {
    if (before_placing_) before_placing_(UpdateStep::Remove, rel);
    if (auto removed = places_.remove(rel); !removed) return removed;
    ++changes_;
  }
  return {};
}

Result<void> UpdateMerge::remove_dropped_files() {
  // A killed update may have removed files and not yet the folders that left empty; the paths
  // are no longer listed, so only the record still names them. They go under every strategy.
  for (const std::string& rel : record_.removed()) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root_ / rel, ec))) remove_emptied_folders(rel);
  }
  if (strategy_ == ModpackUpdateStrategy::Conservative) return {};
  const std::set<std::string>& pack_files = decisions_->pack_files();
  std::vector<std::string> dropped;
  for (const auto& [rel, hash] : old_) {
    if (pack_files.contains(rel) || core::is_preserved_user_path(rel) || core::is_launcher_state_path(rel)) continue;
    auto now = places_.standing(rel);
    if (!now || (strategy_ == ModpackUpdateStrategy::Balanced && now != hash)) continue;
    if (auto link = places_.link_above(rel)) {
      log_kept_behind_link(rel, *link);  // stays, and is no longer listed
      continue;
    }
    dropped.push_back(rel);
  }
  if (auto removed = remove_recorded(dropped); !removed) return removed;
  // Beneath a DLC its file stays, and so do the folders above it.
  for (const std::string& rel : dropped) remove_emptied_folders(rel);
  return {};
}

void UpdateMerge::remove_emptied_folders(const std::string& relative) const {
  for (fs::path folder = fs::path(relative).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    const std::string key = folder.generic_string();
    if (core::is_preserved_user_path(key + "/") || core::is_launcher_state_path(key)) return;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root_ / folder, ec))) return;
    // Not empty (it holds something of someone's), or reached through a link: it stays.
    if (!platform::remove_empty_dir_below(root_, folder)) return;
  }
}

Result<std::uint64_t> UpdateMerge::finish(const std::string& version, std::uint64_t now_secs) {
  if (record_failure_) return fail(ErrorKind::Io, *record_failure_);
  if (staging_.waiting()) return fail(ErrorKind::Io, "仍有暂存的更新文件未放置");
  if (auto saved = places_.save(); !saved) return tl::unexpected(saved.error());
  if (auto removed = remove_dropped_files(); !removed) return tl::unexpected(removed.error());
  remove_replaced_loader_versions(documents_before_);
  const std::set<std::string>& pack_files = decisions_->pack_files();
  InstallManifest m{version, now_secs, {}};
  for (const auto& rel : pack_files) {
    // Beneath a DLC, what lies there counts: it shows once the DLC leaves.
    if (auto now = places_.standing(rel)) {
      m.files.push_back({rel, std::move(*now)});
    } else if (auto listed = old_.find(rel); listed != old_.end() && !copied_.contains(rel)) {
      // Left missing: the player deleted it, and it stays deleted under the next update too.
      m.files.push_back({rel, listed->second});
    }
  }
  // Kept by "conservative" where a new file could not go: listed as the last manifest had it.
  for (const auto& rel : decisions_->kept_in_the_way()) {
    if (!pack_files.contains(rel) && internal::is_plain_file_no_follow(root_ / rel) && !internal::link_above(root_, rel)) {
      m.files.push_back({rel, old_.at(rel)});
    }
  }
  if (auto w = hand_over(m); !w) return tl::unexpected(w.error());
  if (before_placing_) before_placing_(UpdateStep::Finish, std::string(kUpdateJournalName));
  record_.drop();
  return changes_;
}

Result<void> UpdateMerge::hand_over(const InstallManifest& manifest) {
  return write_install_manifest(root_, manifest, [&](std::string_view text) -> Result<void> {
    if (auto noted = record_.hand_over(core::sha_hex(core::DigestKind::Sha256, text)); !noted) return noted;
    if (before_placing_) before_placing_(UpdateStep::Finish, std::string(core::kInstallManifestName));
    return {};
  });
}

void UpdateMerge::record_partial(const std::string& version, std::uint64_t now_secs) {
  remove_replaced_loader_versions(documents_before_);
  // The copies a killed run left beneath a DLC, taken in when the update began; a layer record
  // that cannot say so leaves this update's record for the next update, which judges them again.
  if (!places_.save()) return;
  // A file the run noted and then did not replace (a download that failed) is not the pack's.
  std::map<std::string, std::string> files = with_recorded_changes();
  if (files == old_ && !folded_) {  // nothing changed: the last manifest still tells the truth
    record_.drop();
    return;
  }
  InstallManifest m{version, now_secs, {}};
  for (auto& [rel, hash] : files) m.files.push_back({rel, hash});
  if (hand_over(m)) record_.drop();
}

std::map<std::string, std::vector<std::string>> UpdateMerge::generated_documents() const {
  return internal::generated_documents(root_);
}

void UpdateMerge::remove_replaced_loader_versions(const std::map<std::string, std::vector<std::string>>& before) const {
  internal::remove_replaced_loader_versions(
      root_, before,
      [&](const std::string& rel) {
        if (before_placing_) before_placing_(UpdateStep::Remove, rel);
      },
      [&](const std::string& rel, const std::string& link) { log_kept_behind_link(rel, link); });
}

}  // namespace vornic::packs
