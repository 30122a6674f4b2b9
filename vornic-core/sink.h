#pragma once
// Where a download's body goes. A sink is opened when an accepted response starts, sees every
// chunk, and is either committed (all checks passed) or aborted (anything failed or stopped).
// A sink may be opened again after an abort, for the next attempt.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"

namespace vornic::core {

class Sink {
 public:
  virtual ~Sink() = default;
  virtual Result<void> open() = 0;
  virtual Result<void> write(std::span<const std::byte> chunk) = 0;
  virtual Result<void> commit() = 0;
  virtual void abort() noexcept = 0;
};

// Keeps the body in memory, up to `limit` bytes: a longer body fails the write (kind Checksum,
// "Response body exceeds limit: {n} > {limit}", {n} the size it would have reached), so an
// endless answer cannot grow the process without bound. Zero: no limit.
class MemorySink final : public Sink {
 public:
  explicit MemorySink(std::uint64_t limit = 0) : limit_(limit) {}
  Result<void> open() override;
  Result<void> write(std::span<const std::byte> chunk) override;
  Result<void> commit() override;
  void abort() noexcept override;

  const std::string& data() const { return data_; }
  std::string take() { return std::move(data_); }
  bool is_committed() const { return committed_; }

 private:
  std::uint64_t limit_;
  std::string data_;
  bool committed_ = false;
};

// Writes a unique temporary file beside the target and renames it over the target on commit,
// so the target never holds a half-written file or an error page, and two downloads of one
// target never share a temporary file. Missing parent folders are created on open.
// Small chunks are gathered into a buffer that grows with what arrives (up to kBufferSize) and
// is freed on commit and abort; a chunk of kBufferSize or more is written straight through. So a
// sink holds buffer memory only while its transfer runs, and little of it for a small file.
class FileSink final : public Sink {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  explicit FileSink(std::filesystem::path target);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  Result<void> open() override;
  Result<void> write(std::span<const std::byte> chunk) override;
  // Writes out what the buffer holds (commit does this too).
  Result<void> flush();
  Result<void> commit() override;
  void abort() noexcept override;

  const std::filesystem::path& target() const { return target_; }
  // The temporary file of the current attempt; empty when none is open.
  const std::filesystem::path& temp_path() const { return temp_; }
  // Bytes of buffer memory held now; 0 before the first write and after commit or abort.
  std::size_t buffer_capacity() const { return buffer_.capacity(); }

 private:
  void release_buffer() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::vector<std::byte> buffer_;
};

// Removes from `dir` the files and folders platform::unique_temp_path_beside named, and an
// extraction's temporary files, for processes no longer running (a killed download, extraction or
// unpack leaves its file or staging folder behind). Only regular files and folders directly in
// `dir` go (a folder with its whole tree); links stay, and no link is followed, `dir` itself
// included. Best effort: failures are ignored.
void remove_stale_temp_files(const std::filesystem::path& dir);

// remove_stale_temp_files in `dir` and in every folder below it; no link is followed.
void remove_stale_temp_files_below(const std::filesystem::path& dir);
// The same, passing over the paths `keep` holds (relative to `dir`, "/" separated): files whose
// owner says they are no temporary files, whatever their names, and the folders holding them.
void remove_stale_temp_files_below(const std::filesystem::path& dir, const std::set<std::string>& keep);

// remove_stale_temp_files beside `target`, for the names platform::unique_temp_path_beside gave
// `target` alone: what a killed process left on its way to replacing it.
void remove_stale_temps_of(const std::filesystem::path& target);

// Whether `name` is one platform::unique_temp_path_beside or an extraction made for a process no
// longer running.
bool names_stale_temp_file(std::string_view name);

}  // namespace vornic::core
