/*
 * Moves one entry's data into a sink while charging a WriteBudget for every byte the file grows
 * by. stream_entry_data walks the reader's blocks, starting from one already read, and
 * stream_entry_bytes takes data already in memory. copy_entry_data and write_entry_bytes run them
 * into a plain descriptor through FdSink, which writes with pwrite at each block's offset. A cap
 * is checked before a block reaches the sink, so a refused block is never written.
 */
#include "vornic-core/archive/internal/entry_copy.h"

#include <unistd.h>

#include <cerrno>

#include "vornic-core/archive/internal/dest_tree.h"

namespace vornic::core::internal {
namespace {

// Adds `grow` to the entry and to the running total, or says which cap it would pass.
tl::expected<void, CopyFailure> charge(WriteBudget& budget, std::uint64_t entry_size, std::uint64_t grow) {
  // Overflow shows as a smaller sum. For example, with the entry at 100 bytes, grow 50 and
  // max_entry 120, the sum 150 passes the cap and fails EntryLimit with count 150, leaving the
  // total untouched.
  const std::uint64_t entry_after = entry_size + grow;
  if (entry_after < entry_size || entry_after > budget.max_entry) {
    return tl::unexpected(CopyFailure{CopyFailure::Kind::EntryLimit, {}, {}, entry_after});
  }
  const std::uint64_t total_after = budget.total + grow;
  if (total_after < budget.total || total_after > budget.max_total) {
    return tl::unexpected(CopyFailure{CopyFailure::Kind::TotalLimit, {}, {}, total_after});
  }
  budget.total = total_after;
  return {};
}

CopyFailure write_failure(std::error_code ec) { return CopyFailure{CopyFailure::Kind::Write, {}, ec, 0}; }

// Writes straight into an open file.
class FdSink final : public EntryDataSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  // Non-empty bytes are written. An empty block only sets the length, and truncate_to 0 changes
  // nothing.
  std::error_code put(std::uint64_t offset, std::span<const std::byte> bytes, std::uint64_t truncate_to) override {
    if (!bytes.empty()) return write_all_at(fd_, bytes, offset);
    if (truncate_to != 0 && ::ftruncate(fd_, static_cast<off_t>(truncate_to)) != 0) return last_errno();
    return {};
  }

 private:
  int fd_;
};

}  // namespace

std::error_code write_all_at(int fd, std::span<const std::byte> bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    // pwrite leaves the file position alone, so blocks may arrive at any offset, as a sparse
    // entry's do.
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_errno();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

tl::expected<std::uint64_t, CopyFailure> stream_entry_data(archive* a, DataBlock block, EntryDataSink& sink,
                                                           WriteBudget& budget) {
  std::uint64_t size = 0;  // the file's size so far
  for (;;) {
    if (block.status == DataBlock::Status::Failed) {
      return tl::unexpected(CopyFailure{CopyFailure::Kind::Read, block.error, {}, 0});
    }
    const auto offset = static_cast<std::uint64_t>(block.offset < 0 ? 0 : block.offset);
    const std::uint64_t end = offset + block.bytes.size();
    if (end < offset) return tl::unexpected(CopyFailure{CopyFailure::Kind::EntryLimit, {}, {}, end});
    // Only growth past the size so far is charged, holes included. With size 100, a 10-byte block
    // at offset 4096 charges 4006, and a block inside the file charges nothing.
    if (end > size) {
      if (auto ok = charge(budget, size, end - size); !ok) return tl::unexpected(ok.error());
    }
    // A hole at the end of a sparse entry leaves the file short unless it is sized here.
    const std::uint64_t truncate_to = block.bytes.empty() && end > size ? end : 0;
    if (!block.bytes.empty() || truncate_to != 0) {
      if (auto ec = sink.put(offset, block.bytes, truncate_to)) return tl::unexpected(write_failure(ec));
    }
    if (end > size) size = end;
    // A Fault block's bytes have already been charged and written; the check failure is reported
    // after them.
    if (block.status == DataBlock::Status::Fault) {
      return tl::unexpected(CopyFailure{CopyFailure::Kind::Read, block.error, {}, 0});
    }
    if (block.status == DataBlock::Status::End) return size;
    block = read_data_block(a);
  }
}

tl::expected<std::uint64_t, CopyFailure> stream_entry_bytes(std::string_view data, EntryDataSink& sink,
                                                            WriteBudget& budget) {
  // The whole is charged before writing, so data past a cap writes nothing. Empty data writes
  // nothing and returns 0.
  if (auto ok = charge(budget, 0, data.size()); !ok) return tl::unexpected(ok.error());
  const auto bytes = std::as_bytes(std::span<const char>(data.data(), data.size()));
  if (!bytes.empty()) {
    if (auto ec = sink.put(0, bytes, 0)) return tl::unexpected(write_failure(ec));
  }
  return data.size();
}

tl::expected<std::uint64_t, CopyFailure> copy_entry_data(archive* a, DataBlock first, int fd, WriteBudget& budget) {
  FdSink sink(fd);
  return stream_entry_data(a, std::move(first), sink, budget);
}

tl::expected<std::uint64_t, CopyFailure> write_entry_bytes(std::string_view data, int fd, WriteBudget& budget) {
  FdSink sink(fd);
  return stream_entry_bytes(data, sink, budget);
}

}  // namespace vornic::core::internal
