#pragma once
// An append-only journal of JSON lines: each line is on disk, with the file's name in its folder,
// before the step it announces begins, and a line a kill cut short (the last one) reads as never
// written. The records of changes in progress are built on it. Only this library includes it.

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "vornic-core/json.h"

namespace vornic::packs::internal {

struct JournalSeams {
  // Asked before each line is written: a non-zero error number fails that write with it.
  std::function<int()> write_error;
  // Told of each file or folder made durable, after the system did so.
  std::function<void(const std::filesystem::path&)> synced;
};

class Journal {
 public:
  // Opens `path` to append to. `create`: the file must not exist yet; it is made and its folder
  // synced, so the journal's name survives a crash of the machine. Fails with the system's text
  // and the path.
  static tl::expected<Journal, std::string> open(const std::filesystem::path& path, bool create,
                                                 JournalSeams seams = {});

  Journal(Journal&& other) noexcept;
  Journal& operator=(Journal&&) = delete;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal();

  // Writes `line` as one line and syncs the file. "cannot write {path}: {e}".
  tl::expected<void, std::string> append(const nlohmann::ordered_json& line);
  // Writes each of `lines` as one line, in one write, and syncs the file once for all of them;
  // nothing is written when the seam fails any of them. Nothing to do for none.
  tl::expected<void, std::string> append_lines(std::span<const nlohmann::ordered_json> lines);

  void close();
  const std::filesystem::path& path() const { return path_; }

 private:
  Journal(std::filesystem::path path, int fd, JournalSeams seams);
  std::filesystem::path path_;
  int fd_ = -1;
  JournalSeams seams_;
};

// Every line of the journal at `path`, parsed; a line that does not parse (a kill cut it short)
// is skipped. A missing file has no lines; another read failure is the system's text.
tl::expected<std::vector<core::json::Value>, std::string> read_journal(const std::filesystem::path& path);

// Makes the folder `dir` durable (a name made or removed in it survives a crash of the machine).
tl::expected<void, std::string> sync_folder(const std::filesystem::path& dir, const JournalSeams& seams = {});

}  // namespace vornic::packs::internal
