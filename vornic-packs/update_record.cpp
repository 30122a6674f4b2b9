/*
 * Keeps the update record as an append-only file of JSON lines in the instance. The constructor
 * reads what a killed update left. note() queues the digest standing at a path before the update
 * first touches it; place() and hand_over() append a placement or the digest of the written
 * manifest and commit at once; commit() flushes the queued lines. Each commit writes all pending
 * text through one append descriptor and syncs its data, and also syncs the folder when this run
 * created the file. A record whose last line names the manifest now on disk is dropped as soon as
 * it is read.
 */
#include "vornic-packs/update_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/filesystem.h"
#include "vornic-core/safe_path.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/internal/os_error.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// Every failure of the record carries this prefix, followed by the OS or path detail.
Error update_record_error(const std::string& detail) { return Error{ErrorKind::Io, "写入更新记录失败: " + detail}; }

// So the record's own name survives a crash of the machine, not only of the process.
std::optional<std::string> sync_record_folder(const fs::path& dir) {
  // O_DIRECTORY makes the open fail unless dir is a folder; the fsync of that descriptor makes the
  // folder's entries durable.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return internal::os_error_text(errno);
  std::optional<std::string> failed;
  // The descriptor is closed even when fsync fails, and the fsync error is what the caller gets.
  if (::fsync(fd) != 0) failed = internal::os_error_text(errno);
  ::close(fd);
  return failed;
}

}  // namespace

// Any failure of the hash becomes nothing, so a missing path, a folder, a link and an unreadable
// file all compare equal.
std::optional<std::string> plain_file_digest(const fs::path& path) {
  auto digest = sha256_hex_of_file(path);  // refuses anything but a plain file, links included
  return digest ? std::optional<std::string>(std::move(*digest)) : std::nullopt;
}

UpdateRecord::UpdateRecord(fs::path instance_dir) : root_(std::move(instance_dir)) {
  auto text = platform::read_file(root_ / kUpdateRecordName);
  if (!text) return;
  on_disk_ = true;
  std::optional<std::string> handed_over;  // the digest of the last line, when it names a manifest
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    const bool whole = end != std::string::npos;
    if (!whole) end = text->size();
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object and
    // is skipped below.
    auto line = nlohmann::json::parse(std::string_view(*text).substr(start, end - start), nullptr, false);
    start = end + 1;
    if (!whole || !line.is_object()) continue;  // a line a kill cut short says nothing
    // Any later object line clears it, so only a manifest line that is the last whole object
    // counts: lines path, manifest, path leave nothing handed over.
    handed_over.reset();
    if (line.contains("manifest")) {
      if (line["manifest"].is_string()) handed_over = line["manifest"].get<std::string>();
      continue;
    }
    if (!line.contains("path") || !line["path"].is_string()) continue;
    auto safe = core::safe_relative_path(line["path"].get<std::string>());
    if (!safe) continue;  // never act on a path outside the instance
    std::string rel = safe->generic_string();
    // A line without sha256 is a placement line from place(); the latest one for a path wins,
    // since placed_ is overwritten.
    if (!line.contains("sha256")) {
      if (line.contains("placed") && line["placed"].is_string()) placed_[rel] = line["placed"].get<std::string>();
      continue;
    }
    const auto& digest = line["sha256"];
    if (!digest.is_string() && !digest.is_null()) continue;
    // emplace keeps the first line of a path, so a second note of it after a restart leaves the
    // original before-digest in place.
    auto [at, fresh] = before_.emplace(rel, digest.is_null() ? std::nullopt
                                                             : std::optional<std::string>(digest.get<std::string>()));
    // Only note() writes "placed": null, so notes_placement_ tells its paths from those of a
    // record that noted no placements.
    if (fresh && line.contains("placed")) notes_placement_.insert(rel);
  }
  if (handed_over && sha256_hex_of_file(root_ / kInstallManifestName) == *handed_over) {
    // The manifest written after that line holds everything the record knew.
    drop();
    return;
  }
  // A line cut short by a kill is closed, so the next line appended stands on its own.
  if (!text->empty() && text->back() != '\n') pending_ = "\n";
}

// fd_ is exchanged to -1 so the moved-from destructor does not close the descriptor now held here.
UpdateRecord::UpdateRecord(UpdateRecord&& other) noexcept
    : root_(std::move(other.root_)),
      fd_(std::exchange(other.fd_, -1)),
      on_disk_(other.on_disk_),
      before_(std::move(other.before_)),
      notes_placement_(std::move(other.notes_placement_)),
      placed_(std::move(other.placed_)),
      pending_(std::move(other.pending_)) {}

UpdateRecord::~UpdateRecord() {
  if (fd_ >= 0) ::close(fd_);
}

void UpdateRecord::note(const std::string& relative) {
  // Only the first note of a path counts: a later note would hash bytes the update itself placed.
  if (before_.contains(relative)) return;
  auto digest = plain_file_digest(root_ / relative);
  nlohmann::ordered_json line;
  line["path"] = relative;
  line["sha256"] = digest ? nlohmann::ordered_json(*digest) : nlohmann::ordered_json(nullptr);
  line["placed"] = nullptr;
  pending_ += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  pending_ += '\n';
  before_.emplace(relative, std::move(digest));
  notes_placement_.insert(relative);
}

std::optional<std::string> UpdateRecord::placed(const std::string& relative) const {
  auto found = placed_.find(relative);
  return found == placed_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

Result<void> UpdateRecord::place(const std::string& relative, const std::string& digest) {
  // Placement lines may come from several threads; the lock keeps each append to pending_ and to
  // the file whole.
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json line;
  line["path"] = relative;
  line["placed"] = digest;
  pending_ += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  pending_ += '\n';
  placed_[relative] = digest;
  return commit_pending();
}

Result<void> UpdateRecord::hand_over(const std::string& manifest_digest) {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json line;
  line["manifest"] = manifest_digest;
  pending_ += line.dump();
  pending_ += '\n';
  return commit_pending();
}

Result<void> UpdateRecord::commit() {
  std::lock_guard lock(mutex_);
  return commit_pending();
}

Result<void> UpdateRecord::commit_pending() {
  // A lone "\n" only closes a cut-short line and carries no entry, so it waits for the next real
  // line.
  if (pending_.empty() || pending_ == "\n") return {};
  const fs::path path = root_ / kUpdateRecordName;
  // True only when this run creates the file, the one case where its folder entry still needs a
  // sync.
  const bool made = fd_ < 0 && !on_disk_;
  if (fd_ < 0) {
    // O_APPEND puts each write at the end; O_NOFOLLOW fails the open when the record's name is a
    // link.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) return tl::unexpected(update_record_error(fmt::format("{}: {}", path.string(), internal::os_error_text(errno))));
    on_disk_ = true;
  }
  if (auto w = platform::write_all(fd_, std::as_bytes(std::span(pending_.data(), pending_.size())), path); !w) {
    return tl::unexpected(update_record_error(w.error().message));
  }
  // pending_ is cleared before fdatasync, so a failed sync does not append the same lines again on
  // the next commit.
  pending_.clear();
  if (::fdatasync(fd_) != 0) {
    return tl::unexpected(update_record_error(fmt::format("{}: {}", path.string(), internal::os_error_text(errno))));
  }
  if (made) {
    if (auto failed = sync_record_folder(root_)) return tl::unexpected(update_record_error(fmt::format("{}: {}", root_.string(), *failed)));
  }
  return {};
}

void UpdateRecord::drop() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  pending_.clear();
  if (!on_disk_) return;
  std::error_code ec;
  fs::remove(root_ / kUpdateRecordName, ec);
  // A record that came back after a crash would count the player's later edits as the pack's.
  if (!ec) (void)sync_record_folder(root_);
  // With on_disk_ false and fd_ closed, a later commit creates the file anew and syncs its folder
  // again.
  on_disk_ = false;
  before_.clear();
  notes_placement_.clear();
  placed_.clear();
}

}  // namespace vornic::packs
