#include "vornic-core/archive/internal/entry_writer_pool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vornic::core::internal {
namespace {

// A file's data is kept by the reader until it ends or reaches this size, so a small file costs
// the writers one hand-over; past it the data streams to the file's writer as it is read.
constexpr std::size_t kStreamAfter = 1 << 20;
// Ended small files go to the pool this many at a time (or once kStreamAfter bytes wait), as
// each hand-over may wake a writer, which costs the reading thread a system call.
constexpr std::uint64_t kWakeAfterFiles = 4;
// Data is copied into slabs of this size, reused rather than given back to the system: fresh
// memory for every block costs page faults and, once freed, every core a TLB flush.
constexpr std::size_t kSlabSize = 1 << 20;

}  // namespace

// One file on its way: filled by the reader (chunks, end), written by one writer, put in place by
// whichever thread settles the front of the flight. Fields marked "guarded" are under the mutex.
struct EntryWriterPool::File {
  FileId id = 0;
  std::shared_ptr<const UniqueFd> dir;
  std::string name;
  mode_t mode = 0;
  bool apply_mode = false;
  Fill fill;  // when set, the writer makes the bytes itself and no chunk comes
  std::condition_variable data_ready;
  std::vector<Chunk> chunks;                 // guarded
  bool ended = false;                       // guarded
  std::optional<CopyFailure> read_failure;  // guarded, set with `ended`
  bool written = false;                     // guarded: the writer is done with it
  // Set by the writer before `written`, read by the settling thread after.
  std::string temp_name;  // empty: no temporary file exists
  bool is_complete = false;
  std::optional<EntryFileFailure> failure;
};

// Takes the data of the file being read: kept here while the file is small, then streamed.
class EntryWriterPool::Sink final : public EntryDataSink {
 public:
  explicit Sink(EntryWriterPool& pool) : pool_(pool) {}

  void set_fill(Fill fill) { file_->fill = std::move(fill); }

  void start(std::shared_ptr<File> file) {
    file_ = std::move(file);
    is_published_ = false;
  }

  std::error_code put(std::uint64_t offset, std::span<const std::byte> bytes, std::uint64_t truncate_to) override {
    if (pool_.has_failed()) return canceled();
    if (bytes.empty()) return add(Chunk{offset, nullptr, nullptr, 0, truncate_to});
    while (!bytes.empty()) {
      if (slab_ == nullptr || slab_->used == kSlabSize) {
        if (!next_slab()) return canceled();
      }
      const std::size_t size = std::min(bytes.size(), kSlabSize - slab_->used);
      std::byte* at = slab_->data.get() + slab_->used;
      std::memcpy(at, bytes.data(), size);
      slab_->used += size;
      slab_->users.fetch_add(1, std::memory_order_relaxed);
      if (auto ec = add(Chunk{offset, slab_, at, size, 0})) return ec;
      bytes = bytes.subspan(size);
      offset += size;
    }
    return {};
  }

  // Ends the file. A file still kept here joins the ones ready to go, which are handed to the
  // pool a few at a time.
  void end(std::optional<CopyFailure> failure) {
    if (is_published_) {
      std::unique_lock lock(pool_.mutex_);
      file_->ended = true;
      file_->read_failure = std::move(failure);
      file_->data_ready.notify_one();
      if (pool_.is_threadless_) pool_.run_untaken_here(lock);
    } else {
      file_->ended = true;  // the pool has not seen it yet
      file_->read_failure = std::move(failure);
      ready_bytes_ += kept_bytes_;
      ready_.push_back(Ready{std::move(file_), std::exchange(kept_, {})});
      kept_bytes_ = 0;
      if (ready_.size() >= kWakeAfterFiles || ready_bytes_ >= kStreamAfter) hand_over();
    }
    file_.reset();
  }

  // Hands the ended files kept here to the pool.
  void hand_over() {
    if (ready_.empty()) return;
    std::unique_lock lock(pool_.mutex_);
    hand_over(lock);
    pool_.wake_writers();
    if (pool_.is_threadless_) pool_.run_untaken_here(lock);
  }

 private:
  struct Ready {
    std::shared_ptr<File> file;
    std::vector<Chunk> chunks;
  };

  static std::error_code canceled() { return std::make_error_code(std::errc::operation_canceled); }

  void hand_over(std::unique_lock<std::mutex>& lock) {
    for (auto& ready : ready_) pool_.publish(lock, std::move(ready.file), std::move(ready.chunks));
    ready_.clear();
    ready_bytes_ = 0;
  }

  std::error_code add(Chunk chunk) {
    if (!is_published_) {
      kept_bytes_ += chunk.size;
      kept_.push_back(chunk);
      if (kept_bytes_ >= kStreamAfter) publish();
      return {};
    }
    std::unique_lock lock(pool_.mutex_);
    if (pool_.first_failed_) {
      pool_.release(std::vector<Chunk>{chunk});
      return canceled();
    }
    file_->chunks.push_back(chunk);
    file_->data_ready.notify_one();
    return {};
  }

  // Hands the file being read to the pool before its end, so its writer starts on it.
  void publish() {
    std::unique_lock lock(pool_.mutex_);
    hand_over(lock);
    pool_.publish(lock, file_, std::exchange(kept_, {}));
    kept_bytes_ = 0;
    is_published_ = true;
    pool_.wake_writers();
  }

  // Leaves the full slab to its chunks and takes another; false once some file has failed.
  bool next_slab() {
    // Kept chunks may hold the slabs a writer must free first, so they go to the pool now.
    if (!is_published_ && !kept_.empty()) {
      publish();
    } else {
      hand_over();
    }
    std::unique_lock lock(pool_.mutex_);
    if (slab_ != nullptr) pool_.release(std::exchange(slab_, nullptr));
    slab_ = pool_.take_slab(lock);
    return slab_ != nullptr;
  }

  EntryWriterPool& pool_;
  std::shared_ptr<File> file_;
  bool is_published_ = false;
  std::vector<Chunk> kept_;
  std::size_t kept_bytes_ = 0;
  std::vector<Ready> ready_;  // ended files not yet handed over, in archive order
  std::size_t ready_bytes_ = 0;
  Slab* slab_ = nullptr;  // the slab being filled, one of its users

 public:
  // Gives up the slab being filled (with the mutex held).
  void drop_slab() {
    if (slab_ != nullptr) pool_.release(std::exchange(slab_, nullptr));
  }
};

EntryWriterPool::EntryWriterPool(EntryWriterOptions options)
    : options_(options), sink_(std::make_unique<Sink>(*this)) {}

EntryWriterPool::~EntryWriterPool() { (void)finish(); }

EntryWriterPool::FileId EntryWriterPool::start_file(std::shared_ptr<const UniqueFd> dir, std::string name,
                                                    mode_t mode, bool apply_mode) {
  auto file = std::make_shared<File>();
  file->id = next_id_++;
  file->dir = std::move(dir);
  file->name = std::move(name);
  file->mode = mode;
  file->apply_mode = apply_mode;
  sink_->start(std::move(file));
  return next_id_ - 1;
}

EntryWriterPool::FileId EntryWriterPool::add_file(std::shared_ptr<const UniqueFd> dir, std::string name,
                                                  mode_t mode, bool apply_mode, Fill fill) {
  const FileId id = start_file(std::move(dir), std::move(name), mode, apply_mode);
  sink_->set_fill(std::move(fill));
  sink_->end(std::nullopt);
  return id;
}

EntryDataSink& EntryWriterPool::data_sink(FileId) { return *sink_; }

void EntryWriterPool::end_file(FileId, std::optional<CopyFailure> failure) { sink_->end(std::move(failure)); }

bool EntryWriterPool::has_failed() const { return has_failed_.load(std::memory_order_relaxed); }

void EntryWriterPool::wait_in_place(FileId id) {
  sink_->hand_over();
  std::unique_lock lock(mutex_);
  wake_writers();
  if (is_threadless_) run_untaken_here(lock);
  room_ready_.wait(lock, [&] { return first_in_flight_ > id; });
}

EntryWriterPool::FileId EntryWriterPool::in_place_before() const {
  std::lock_guard lock(mutex_);
  return first_in_flight_;
}

std::optional<EntryFileFailure> EntryWriterPool::finish() {
  if (!finished_) sink_->hand_over();
  std::unique_lock lock(mutex_);
  if (finished_) return failure_;
  // A file the reader never ended is dropped, not put in place short.
  reading_done_ = true;
  sink_->drop_slab();
  for (auto& file : in_flight_) file->data_ready.notify_all();
  wake_writers();
  if (is_threadless_) run_untaken_here(lock);
  room_ready_.wait(lock, [&] { return in_flight_.empty(); });
  finished_ = true;
  work_ready_.notify_all();
  lock.unlock();
  writers_.clear();  // joins
  return failure_;
}

EntryWriterPool::Slab* EntryWriterPool::take_slab(std::unique_lock<std::mutex>& lock) {
  const std::size_t max_slabs = std::max<std::size_t>(2, options_.max_bytes_in_flight / kSlabSize);
  if (free_slabs_.empty() && slabs_.size() >= max_slabs && !is_threadless_) {
    wake_writers();
    room_ready_.wait(lock, [&] { return !free_slabs_.empty() || first_failed_ || is_threadless_; });
  }
  if (first_failed_) return nullptr;
  Slab* slab = nullptr;
  if (!free_slabs_.empty()) {
    slab = free_slabs_.back();
    free_slabs_.pop_back();
  } else {
    slabs_.push_back(std::make_unique<Slab>());
    slab = slabs_.back().get();
    slab->data = std::make_unique_for_overwrite<std::byte[]>(kSlabSize);
  }
  slab->used = 0;
  slab->users.store(1, std::memory_order_relaxed);
  return slab;
}

void EntryWriterPool::release(Slab* slab) {
  if (slab->users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  free_slabs_.push_back(slab);
  room_ready_.notify_all();
}

void EntryWriterPool::release(const std::vector<Chunk>& chunks) {
  for (const Chunk& chunk : chunks) {
    if (chunk.slab != nullptr) release(chunk.slab);
  }
}

void EntryWriterPool::publish(std::unique_lock<std::mutex>& lock, std::shared_ptr<File> file,
                              std::vector<Chunk> chunks) {
  const auto has_room = [&] { return in_flight_.size() < options_.max_files_in_flight || is_threadless_; };
  if (!has_room()) {
    wake_writers();
    room_ready_.wait(lock, has_room);
  }
  if (first_failed_) {
    release(chunks);  // the file will be dropped unwritten
    chunks.clear();
  }
  file->chunks = std::move(chunks);
  in_flight_.push_back(std::move(file));
}

void EntryWriterPool::wake_writers() {
  const FileId untaken = first_in_flight_ + in_flight_.size() - next_to_take_;
  if (untaken == 0) return;
  if (idle_writers_ > 0) {
    work_ready_.notify_one();  // that writer wakes the next if work is left
    return;
  }
  if (writers_.size() >= std::max(1u, options_.threads)) return;
  try {
    writers_.emplace_back([this] { writer_loop(); });
  } catch (const std::system_error&) {
    // With no thread at all the reading thread writes each file once its data is complete.
    is_threadless_ = writers_.empty();
  }
}

void EntryWriterPool::writer_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_writers_;
    work_ready_.wait(lock, [&] { return finished_ || next_to_take_ < first_in_flight_ + in_flight_.size(); });
    --idle_writers_;
    if (next_to_take_ >= first_in_flight_ + in_flight_.size()) return;
    take_and_write(lock);
  }
}

void EntryWriterPool::run_untaken_here(std::unique_lock<std::mutex>& lock) {
  while (next_to_take_ < first_in_flight_ + in_flight_.size()) {
    const File& next = *in_flight_[next_to_take_ - first_in_flight_];
    if (!next.ended && !reading_done_) return;  // still being read
    take_and_write(lock);
  }
}

void EntryWriterPool::take_and_write(std::unique_lock<std::mutex>& lock) {
  std::shared_ptr<File> file = in_flight_[next_to_take_ - first_in_flight_];
  ++next_to_take_;
  if (idle_writers_ > 0 && next_to_take_ < first_in_flight_ + in_flight_.size()) work_ready_.notify_one();
  const bool is_dropped = first_failed_ && *first_failed_ < file->id;
  lock.unlock();
  if (!is_dropped) write_file(*file);
  lock.lock();
  discard_chunks(*file);
  file->written = true;
  settle(lock);
}

void EntryWriterPool::note_failure(FileId id) {
  if (first_failed_ && *first_failed_ <= id) return;
  first_failed_ = id;
  has_failed_.store(true, std::memory_order_relaxed);
  room_ready_.notify_all();
  for (auto& file : in_flight_) {
    if (file->id > id) file->data_ready.notify_all();
  }
}

bool EntryWriterPool::is_abandoned(const File& file) const {
  return (first_failed_ && *first_failed_ < file.id) || (reading_done_ && !file.ended);
}

void EntryWriterPool::discard_chunks(File& file) {
  release(file.chunks);
  file.chunks.clear();
}

std::vector<EntryWriterPool::Chunk> EntryWriterPool::next_chunks(File& file, std::vector<Chunk> written) {
  std::unique_lock lock(mutex_);
  release(written);
  file.data_ready.wait(lock, [&] { return !file.chunks.empty() || file.ended || is_abandoned(file); });
  if (is_abandoned(file)) return {};
  return std::exchange(file.chunks, {});
}

std::error_code EntryWriterPool::write_chunk(int fd, const Chunk& chunk) {
  if (chunk.size == 0) {
    if (chunk.truncate_to != 0 && ::ftruncate(fd, static_cast<off_t>(chunk.truncate_to)) != 0) return last_errno();
    return {};
  }
  return write_all_at(fd, std::span<const std::byte>(chunk.bytes, chunk.size), chunk.offset);
}

void EntryWriterPool::write_file(File& file) {
  auto temp = create_temp_file(file.dir->get(), file.name, file.mode);
  if (!temp) {
    file.failure = EntryFileFailure{EntryFileFailure::Stage::Create, temp.error(), {}};
    std::lock_guard lock(mutex_);
    note_failure(file.id);
    return;
  }
  file.temp_name = std::move(temp->temp_name);
  std::vector<Chunk> chunks;
  if (file.fill) {
    if (auto failure = file.fill(temp->fd.get())) file.failure = EntryFileFailure{EntryFileFailure::Stage::Copy, {}, *failure};
  } else {
    chunks = next_chunks(file, {});
  }
  while (!chunks.empty() && !file.failure) {
    for (const Chunk& chunk : chunks) {
      if (file.failure) break;
      if (auto ec = write_chunk(temp->fd.get(), chunk)) {
        file.failure =
            EntryFileFailure{EntryFileFailure::Stage::Copy, {}, CopyFailure{CopyFailure::Kind::Write, {}, ec, 0}};
      }
    }
    if (!file.failure) chunks = next_chunks(file, std::move(chunks));
  }
  bool is_complete = false;
  {
    std::lock_guard lock(mutex_);
    release(chunks);
    if (!file.failure && file.read_failure) {
      file.failure = EntryFileFailure{EntryFileFailure::Stage::Copy, {}, *file.read_failure};
    }
    is_complete = !file.failure && file.ended && !is_abandoned(file);
    if (file.failure) note_failure(file.id);
  }
  if (!is_complete) return;  // the descriptor closes with `temp`, its result of no interest
  // The umask must not take a bit away, and an existing file keeps no old setuid bit.
  std::error_code ec;
  if (file.apply_mode && ::fchmod(temp->fd.get(), file.mode) != 0) ec = last_errno();
  if (auto closed = temp->fd.close(); !ec) ec = closed;
  if (ec) {
    file.failure = EntryFileFailure{EntryFileFailure::Stage::Commit, ec, {}};
    std::lock_guard lock(mutex_);
    note_failure(file.id);
    return;
  }
  file.is_complete = true;
}

void EntryWriterPool::settle(std::unique_lock<std::mutex>& lock) {
  if (settling_) return;
  settling_ = true;
  while (!in_flight_.empty() && in_flight_.front()->written) {
    std::shared_ptr<File> file = in_flight_.front();
    const bool is_stopped = failure_.has_value();
    lock.unlock();
    auto failure = put_in_place(*file, is_stopped);
    lock.lock();
    if (failure && !failure_) {
      failure_ = std::move(failure);
      note_failure(file->id);
    }
    in_flight_.pop_front();
    ++first_in_flight_;
    room_ready_.notify_all();
  }
  settling_ = false;
}

std::optional<EntryFileFailure> EntryWriterPool::put_in_place(File& file, bool is_stopped) {
  const int dir = file.dir->get();
  const auto drop = [&] {
    if (!file.temp_name.empty()) ::unlinkat(dir, file.temp_name.c_str(), 0);
  };
  if (is_stopped || (!file.failure && !file.is_complete)) {
    drop();
    return std::nullopt;
  }
  if (file.failure) {
    // The bytes written before a failed copy still land under the entry's name, as they always did,
    // but an entry that could not be read at all leaves no file.
    const bool is_partial = file.failure->stage == EntryFileFailure::Stage::Copy && !file.temp_name.empty() &&
                            file.failure->copy.kind != CopyFailure::Kind::Unreadable;
    if (!is_partial || ::renameat(dir, file.temp_name.c_str(), dir, file.name.c_str()) != 0) drop();
    return file.failure;
  }
  if (::renameat(dir, file.temp_name.c_str(), dir, file.name.c_str()) != 0) {
    EntryFileFailure failure{EntryFileFailure::Stage::Commit, last_errno(), {}};
    drop();
    return failure;
  }
  return std::nullopt;
}

}  // namespace vornic::core::internal
