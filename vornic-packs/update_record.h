#pragma once
// The record of an in-place update in progress, ".quenvar-update-record" in the instance: before
// the update places a file, the record holds the file's path and what stood there (its SHA-256,
// or nothing). An update that a killed process left unfinished leaves its record behind; the next
// update of the instance counts each recorded path whose file changed since as the pack's, as a
// finished update's manifest would, and drops the record once its own manifest is written.
//
// One JSON object a line, appended: {"path": P, "sha256": D} with D null when nothing (or no
// plain file) stood at P. The first line of a path holds what stood there before any update
// touched it; a line a kill cut short is skipped.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vornic-packs/error.h"

namespace vornic::packs {

inline constexpr std::string_view kUpdateRecordName = ".quenvar-update-record";

class UpdateRecord {
 public:
  // Reads the record an earlier update left in `instance_dir`, if any; nothing is written yet.
  // A path that would leave the instance is dropped, as the manifest's are.
  explicit UpdateRecord(std::filesystem::path instance_dir);
  UpdateRecord(UpdateRecord&& other) noexcept;
  UpdateRecord& operator=(UpdateRecord&&) = delete;
  UpdateRecord(const UpdateRecord&) = delete;
  UpdateRecord& operator=(const UpdateRecord&) = delete;
  ~UpdateRecord();

  // Notes what stands at the instance-relative `relative` now, unless the record has the path
  // already. Held in memory until commit.
  void note(const std::string& relative);

  // Appends the lines noted since the last commit and makes them durable (one sync for all of
  // them), so a file placed after it is never untracked. Nothing to do without new lines.
  // "写入更新记录失败: {e}".
  Result<void> commit();

  // Removes the record (after the manifest took over what it knew). Best effort.
  void drop();

  // Each recorded path with what stood there before an update placed anything there.
  const std::map<std::string, std::optional<std::string>>& before() const { return before_; }

 private:
  std::filesystem::path root_;
  int fd_ = -1;
  bool on_disk_ = false;  // a record file stands (left by a killed update, or written by this one)
  std::map<std::string, std::optional<std::string>> before_;
  std::string pending_;
};

// What stands at `path` now, as the record and the merge compare it: the SHA-256 of a plain file
// (never through a link), or nothing.
std::optional<std::string> plain_file_digest(const std::filesystem::path& path);

}  // namespace vornic::packs
