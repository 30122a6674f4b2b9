#pragma once
// Decides which of a version's files must be (re)downloaded, hashing present files on every
// core of the machine. A size that differs from the record condemns a file unread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace vornic::launch {

// One file the installer expects under the game root.
struct ExpectedFile {
  // A plain text rather than a path: a version lists thousands of files, and a path object also
  // keeps each of its parts apart.
  std::string destination;
  std::optional<std::string> sha1;  // 40 hex digits; none: content cannot be verified
  std::optional<std::uint64_t> size;
};

// Which files of lists handed in while the caller is still making them must be downloaded, so
// the checks start on the first list while the next is being made. A file must be downloaded when
//  - it is missing (or not a regular file);
//  - with a SHA-1: its size (if known) or its digest differs, or it cannot be read;
//  - without a SHA-1 but with a size: its size differs;
//  - with neither: always, since nothing shows that it is whole.
// A present file that fails its check is deleted (a failed deletion is ignored: the download
// replaces it). The threads start at once, from a helper thread, so the caller goes on without
// waiting for them; each list's largest files are taken first, lists in the order added. Every
// file handed in must stay where it is until finish() returned.
class FileChecks {
 public:
  // At most `max_threads` threads (at least one), no more than the machine's cores.
  FileChecks(std::size_t max_threads, std::stop_token stop);
  ~FileChecks();  // stops the threads (a file being checked is finished first)
  FileChecks(const FileChecks&) = delete;
  FileChecks& operator=(const FileChecks&) = delete;

  void add(std::span<const ExpectedFile* const> files);
  // Checks alongside the threads until every file added is done, then gives for each whether it
  // must be downloaded, in the order added. A stop request ends the checks early; the answer is then
  // meaningless and the caller must look at the token. Nothing may be added afterwards.
  std::vector<bool> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vornic::launch
