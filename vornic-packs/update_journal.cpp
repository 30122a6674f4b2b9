/*
 * Reads, extends and removes an update's journal file in the instance. The constructor parses the
 * existing file into in-memory maps; a file whose last object line names the manifest now on disk
 * is dropped at once. note, note_removal and note_document only queue lines in pending_ and the
 * maps; commit, place and hand_over write the queued lines, and the file is opened on the first
 * write that has lines to add. drop closes and deletes the file and forgets what was read.
 * update_left_unfinished builds a journal only for that take-over check, then looks for the file.
 */
#include "vornic-packs/update_journal.h"

#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/json.h"
#include "vornic-core/pack_path.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/internal/journal.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// Every write failure in this file is reported through this wrapper, as an Io error with the fixed
// prefix.
Error update_record_error(const std::string& detail) { return Error{ErrorKind::Io, "写入更新记录失败: " + detail}; }

}  // namespace

UpdateJournal::UpdateJournal(fs::path instance_dir) : root_(std::move(instance_dir)) {
  // The read only tests for a readable file: when none stands there, on_disk_ stays false and
  // nothing is parsed, so a later commit creates the file.
  auto text = platform::read_file(root_ / kUpdateJournalName);
  if (!text) return;
  on_disk_ = true;
  std::optional<std::string> handed_over;  // the digest of the last line, when it names a manifest
  auto lines = internal::read_journal(root_ / kUpdateJournalName);  // a line a kill cut short is skipped
  for (const core::json::Value& line : lines ? *lines : std::vector<core::json::Value>{}) {
    if (line.kind() != core::json::Value::Kind::Object) continue;
    // Reset on every object line, so only the last object line can hand over: for a "manifest"
    // line followed by a "path" line, the record is kept.
    handed_over.reset();
    if (const core::json::Value* manifest = line.find("manifest")) {
      if (manifest->kind() == core::json::Value::Kind::String) handed_over = manifest->as_string();
      continue;
    }
    if (const core::json::Value* document = line.find("document")) {
      const core::json::Value* folders = line.find("folders");
      if (document->kind() != core::json::Value::Kind::String || !folders ||
          folders->kind() != core::json::Value::Kind::Array) {
        continue;
      }
      std::vector<std::string> names;
      for (const core::json::Value& folder : folders->items()) {
        if (folder.kind() == core::json::Value::Kind::String) names.push_back(folder.as_string());
      }
      // emplace keeps the first line of a document id; later lines for the same id are ignored.
      documents_.emplace(document->as_string(), std::move(names));
      continue;
    }
    const core::json::Value* path = line.find("path");
    if (!path || path->kind() != core::json::Value::Kind::String) continue;
    auto safe = core::read_pack_path(path->as_string());
    if (!safe) continue;  // never act on a path outside the instance
    std::string rel = safe->text();
    const core::json::Value* placed = line.find("placed");
    const core::json::Value* digest = line.find("sha256");
    // Lines without "sha256" are placement or removal lines; for placements the last line of a
    // path wins, since placed_ is overwritten.
    if (!digest) {
      if (placed && placed->kind() == core::json::Value::Kind::String) placed_[rel] = placed->as_string();
      const core::json::Value* removed = line.find("removed");
      if (removed && removed->kind() == core::json::Value::Kind::Bool && removed->as_bool()) {
        removed_.insert(rel);
        const core::json::Value* held = line.find("held");
        if (held && held->kind() == core::json::Value::Kind::String) removed_held_[rel] = held->as_string();
      }
      continue;
    }
    // A digest that is neither a string nor null makes the whole line unusable, so it is skipped.
    if (digest->kind() != core::json::Value::Kind::String && !digest->is_null()) continue;
    // The first line of a path wins, since it holds what stood there before any update. For
    // example, {"path":"a","sha256":"x"} then {"path":"a","sha256":"y","placed":null} gives
    // before_ a=x and no placement note, because only a fresh entry's line is checked for the
    // "placed" key.
    auto [at, fresh] = before_.emplace(rel, digest->is_null() ? std::nullopt : std::optional<std::string>(digest->as_string()));
    if (fresh && placed) notes_placement_.insert(rel);
  }
  // A manifest that is missing or cannot be hashed does not compare equal, so the record stays.
  if (handed_over && sha256_hex_of_file(root_ / core::kInstallManifestName) == *handed_over) {
    // The manifest written after that line holds everything the record knew.
    drop();
  }
}

// mutex_ is not moved, since std::mutex cannot be; the new object starts with its own unlocked
// mutex.
UpdateJournal::UpdateJournal(UpdateJournal&& other) noexcept
    : root_(std::move(other.root_)),
      file_(std::move(other.file_)),
      on_disk_(other.on_disk_),
      before_(std::move(other.before_)),
      notes_placement_(std::move(other.notes_placement_)),
      placed_(std::move(other.placed_)),
      removed_(std::move(other.removed_)),
      removed_held_(std::move(other.removed_held_)),
      documents_(std::move(other.documents_)),
      pending_(std::move(other.pending_)) {}

UpdateJournal::~UpdateJournal() = default;

void UpdateJournal::note(const std::string& relative, std::optional<std::string> digest) {
  // The first note of a path wins. Its "placed": null marks the path as one whose placements this
  // release records.
  if (before_.contains(relative)) return;
  nlohmann::ordered_json line;
  line["path"] = relative;
  line["sha256"] = digest ? nlohmann::ordered_json(*digest) : nlohmann::ordered_json(nullptr);
  line["placed"] = nullptr;
  pending_.push_back(std::move(line));
  before_.emplace(relative, std::move(digest));
  notes_placement_.insert(relative);
}

void UpdateJournal::note_removal(const std::string& relative, std::optional<std::string> held) {
  // Unlike note, every removal is queued again; a known held digest replaces the earlier one.
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json line;
  line["path"] = relative;
  line["removed"] = true;
  line["held"] = held ? nlohmann::ordered_json(*held) : nlohmann::ordered_json(nullptr);
  pending_.push_back(std::move(line));
  removed_.insert(relative);
  if (held) removed_held_[relative] = std::move(*held);
}

std::optional<std::string> UpdateJournal::removed_held(const std::string& relative) const {
  auto found = removed_held_.find(relative);
  return found == removed_held_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void UpdateJournal::note_document(const std::string& id, const std::vector<std::string>& folders) {
  std::lock_guard lock(mutex_);
  if (documents_.contains(id)) return;
  nlohmann::ordered_json line;
  line["document"] = id;
  line["folders"] = folders;
  pending_.push_back(std::move(line));
  documents_.emplace(id, folders);
}

std::set<std::string> UpdateJournal::paths() const {
  std::set<std::string> all = removed_;
  for (const auto& [rel, before] : before_) all.insert(rel);
  for (const auto& [rel, digest] : placed_) all.insert(rel);
  return all;
}

std::optional<std::string> UpdateJournal::placed(const std::string& relative) const {
  auto found = placed_.find(relative);
  return found == placed_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

Result<void> UpdateJournal::place(const std::string& relative, const std::string& digest) {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json line;
  line["path"] = relative;
  line["placed"] = digest;
  pending_.push_back(std::move(line));
  placed_[relative] = digest;
  // Committed before the caller renames the bytes into place, so a kill after the rename still
  // finds the placement on disk.
  return commit_pending();
}

Result<void> UpdateJournal::hand_over(const std::string& manifest_digest) {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json line;
  line["manifest"] = manifest_digest;
  pending_.push_back(std::move(line));
  return commit_pending();
}

Result<void> UpdateJournal::commit() {
  std::lock_guard lock(mutex_);
  return commit_pending();
}

Result<void> UpdateJournal::commit_pending() {
  // With nothing queued, no file is created or opened.
  if (pending_.empty()) return {};
  if (!file_) {
    // A record this update makes has its name synced in the folder, so it survives a crash of the
    // machine; one a killed update left has its cut last line closed first.
    const bool make = !on_disk_;
    const fs::path path = root_ / kUpdateJournalName;
    std::error_code ec;
    if (make && fs::exists(fs::symlink_status(path, ec))) {
      // What stands there could not be read as a record (a pipe, a socket, a link to one): it is
      // not this update's, and stays.
      return tl::unexpected(update_record_error(fmt::format("{}: not a regular file", path.string())));
    }
    // Set before the open, so that a drop() after a failed open still removes a name the open may
    // have made.
    on_disk_ = true;  // an open that failed after making the name leaves it for drop() to take
    auto opened = internal::Journal::open(root_ / kUpdateJournalName, make);
    if (!opened) return tl::unexpected(update_record_error(opened.error()));
    file_ = std::make_unique<internal::Journal>(std::move(*opened));
  }
  if (auto written = file_->append_lines(pending_); !written) return tl::unexpected(update_record_error(written.error()));
  // Cleared only after a successful append, so lines from a failed commit are written again by the
  // next one.
  pending_.clear();
  return {};
}

void UpdateJournal::drop() {
  std::lock_guard lock(mutex_);
  file_.reset();
  pending_.clear();
  if (!on_disk_) return;
  std::error_code ec;
  fs::remove(root_ / kUpdateJournalName, ec);
  // A record that came back after a crash would count the player's later edits as the pack's.
  if (!ec) (void)internal::sync_folder(root_);
  on_disk_ = false;
  before_.clear();
  notes_placement_.clear();
  placed_.clear();
  removed_.clear();
  removed_held_.clear();
  documents_.clear();
}

bool update_left_unfinished(const fs::path& instance_dir) {
  // Constructing the journal runs the take-over check, which may delete the file. symlink_status
  // then counts a link at that name without following it.
  const UpdateJournal record(instance_dir);
  std::error_code ec;
  return fs::exists(fs::symlink_status(instance_dir / kUpdateJournalName, ec));
}

}  // namespace vornic::packs
