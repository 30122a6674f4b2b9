#pragma once
// Writing an archive's files on several threads while one thread reads the archive: the reader
// hands each file's bytes (or a job that makes them) over in order, writer threads create and fill the files under temporary
// names, and the files are renamed into place strictly in archive order. So the outcome matches
// writing one file after another: the first failing file (in archive order) is the one reported,
// the files before it are in place, nothing after it reaches its final name, and of two entries
// with one name the later wins.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "vornic-core/archive/internal/dest_tree.h"
#include "vornic-core/archive/internal/entry_copy.h"

namespace vornic::core::internal {

// Why one file was not put in place.
struct EntryFileFailure {
  enum class Stage {
    Create,  // its temporary file could not be made; `error`
    Copy,    // writing failed or its data failed while read; `copy` (the bytes before stay)
    Commit,  // closing or renaming it failed; `error`
  };
  Stage stage = Stage::Create;
  std::error_code error;
  CopyFailure copy;
};

struct EntryWriterOptions {
  unsigned threads = 1;                       // writer threads, started as work arrives
  std::size_t max_bytes_in_flight = 16 << 20;  // memory for copied bytes not yet written
  std::size_t max_files_in_flight = 256;       // files handed over and not yet in place
};

// One extraction's writer threads. Every call but the writers' own comes from the reading thread.
class EntryWriterPool {
 public:
  using FileId = std::uint64_t;

  explicit EntryWriterPool(EntryWriterOptions options);
  ~EntryWriterPool();  // finish() if not called yet
  EntryWriterPool(const EntryWriterPool&) = delete;
  EntryWriterPool& operator=(const EntryWriterPool&) = delete;

  // Starts the next file: `name` in `dir`, created with `mode`, which is also applied with fchmod
  // after writing when `apply_mode` (the umask must not take bits away). Blocks while too many
  // files are in flight. Every started file must be ended with end_file.
  FileId start_file(std::shared_ptr<const UniqueFd> dir, std::string name, mode_t mode, bool apply_mode);

  // Starts and ends a file whose bytes its writer makes itself: `fill` runs on the writer thread
  // with the open temporary file, and the bytes it wrote before a failure it returns stay.
  using Fill = std::function<std::optional<CopyFailure>(int fd)>;
  FileId add_file(std::shared_ptr<const UniqueFd> dir, std::string name, mode_t mode, bool apply_mode, Fill fill);

  // The sink for the started file's data: bytes are copied, and adding blocks while the byte
  // budget is spent. Its put fails with ECANCELED once some file has failed (stop reading then).
  EntryDataSink& data_sink(FileId id);

  // The file's data is complete; `failure` when reading it failed after the bytes handed over,
  // which are still written and put in place before the failure is reported.
  void end_file(FileId id, std::optional<CopyFailure> failure);

  // Some file has failed: reading on is wasted work.
  bool has_failed() const;

  // Waits until the file `id` and every file before it are in place or dropped after a failure.
  void wait_in_place(FileId id);
  // The files before this id are in place (or dropped).
  FileId in_place_before() const;

  // Waits for every file; the first failure in archive order, if any. Files after it are
  // dropped; their temporary names are removed.
  std::optional<EntryFileFailure> finish();

 private:
  // A block of memory the reader copies data into, reused once every chunk in it is written.
  struct Slab {
    std::unique_ptr<std::byte[]> data;
    std::size_t used = 0;
    std::atomic<std::size_t> users{0};  // chunks not yet written, and the reader while it fills it
  };
  struct Chunk {
    std::uint64_t offset = 0;
    Slab* slab = nullptr;  // null for a chunk without bytes
    const std::byte* bytes = nullptr;
    std::size_t size = 0;
    std::uint64_t truncate_to = 0;
  };
  struct File;
  class Sink;

  // With the mutex held.
  void publish(std::unique_lock<std::mutex>& lock, std::shared_ptr<File> file, std::vector<Chunk> chunks);
  Slab* take_slab(std::unique_lock<std::mutex>& lock);
  void release(Slab* slab);
  void wake_writers();
  void writer_loop();
  void run_untaken_here(std::unique_lock<std::mutex>& lock);
  void take_and_write(std::unique_lock<std::mutex>& lock);
  void note_failure(FileId id);
  bool is_abandoned(const File& file) const;
  void discard_chunks(File& file);
  void settle(std::unique_lock<std::mutex>& lock);
  // Without the mutex.
  void write_file(File& file);
  std::vector<Chunk> next_chunks(File& file, std::vector<Chunk> written);
  void release(const std::vector<Chunk>& chunks);
  static std::error_code write_chunk(int fd, const Chunk& chunk);
  static std::optional<EntryFileFailure> put_in_place(File& file, bool is_stopped);

  const EntryWriterOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;   // writers: a file to take, a chunk, or the end
  std::condition_variable room_ready_;   // reader: bytes or files left the flight, or a failure
  std::deque<std::shared_ptr<File>> in_flight_;  // files not yet in place, in archive order
  FileId first_in_flight_ = 0;  // id of in_flight_.front()
  FileId next_to_take_ = 0;     // first file no writer has taken
  FileId next_id_ = 0;
  std::vector<std::unique_ptr<Slab>> slabs_;  // every slab made, at most max_bytes_in_flight in all
  std::vector<Slab*> free_slabs_;
  std::optional<FileId> first_failed_;  // lowest id known to have failed
  std::atomic<bool> has_failed_{false};  // first_failed_ is set
  std::optional<EntryFileFailure> failure_;  // the failure reported: the first in archive order
  bool settling_ = false;                  // a thread is putting files in place
  bool reading_done_ = false;
  unsigned idle_writers_ = 0;
  bool is_threadless_ = false;  // no writer thread could be started
  std::vector<std::jthread> writers_;
  std::unique_ptr<Sink> sink_;
  bool finished_ = false;
};

}  // namespace vornic::core::internal
