/*
 * Copies one ZIP entry's data from the archive's descriptor to an output, storing the bytes as
 * they are or inflating raw deflate data with zlib. copy_zip_entry_data builds an EntryCopy, which
 * reads the compressed bytes with pread from the entry's offset, counts bytes consumed and
 * written, keeps a running CRC-32 and checks the total cap before passing each output block to the
 * put callback at its offset. copy_stored or copy_deflated drives it with the calling thread's
 * buffers, and check_end compares the counts and checksum with the entry's record.
 */
#include "vornic-core/archive/internal/zip_entry_data.h"

#include <fmt/format.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <string>

#include "vornic-core/archive/internal/dest_tree.h"

namespace vornic::core::internal {
namespace {

constexpr std::size_t kDataBufferSize = 256 * 1024;

// Each writer thread keeps its buffers for all the entries it writes: fresh large blocks cost
// page faults every time.
struct Buffers {
  std::unique_ptr<Bytef[]> in = std::make_unique_for_overwrite<Bytef[]>(kDataBufferSize);
  std::unique_ptr<Bytef[]> out = std::make_unique_for_overwrite<Bytef[]>(kDataBufferSize);
};

Buffers& thread_buffers() {
  // Made once per thread on first use and kept until that thread exits.
  thread_local Buffers buffers;
  return buffers;
}

CopyFailure read_failure(std::string text) { return CopyFailure{CopyFailure::Kind::Read, std::move(text), {}, 0}; }

CopyFailure read_error(std::error_code ec) { return read_failure(ec.message()); }

// Counts the entry's bytes as they are read, written and checked.
class EntryCopy {
 public:
  EntryCopy(int archive_fd, const ZipEntryData& entry, const EntryBytesPut& put)
      : archive_fd_(archive_fd), entry_(entry), put_(put) {}

  // Reads up to `size` bytes of the entry's compressed data; 0 once all is read.
  tl::expected<std::size_t, CopyFailure> read(Bytef* out, std::size_t size) {
    // Clamps to the bytes of the entry left, so a read never passes compressed_size. With
    // compressed_size 300000 and 262144 already consumed, a 262144-byte request becomes 37856; the
    // next call gets 0 and returns 0.
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, entry_.compressed_size - consumed_));
    std::size_t got = 0;
    while (got < size) {
      const auto at = static_cast<off_t>(entry_.offset + consumed_ + got);
      const ssize_t n = ::pread(archive_fd_, out + got, size - got, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return tl::unexpected(read_error(last_errno()));
      // The archive file ended before the entry's data did.
      if (n == 0) return tl::unexpected(read_failure("Truncated ZIP file data"));
      got += static_cast<std::size_t>(n);
    }
    consumed_ += got;
    return got;
  }

  // Writes the next `size` bytes of the entry, unless they would pass the cap.
  std::optional<CopyFailure> write(const Bytef* bytes, std::size_t size) {
    if (size == 0) return std::nullopt;
    const std::uint64_t total = entry_.total_before + written_ + size;
    // The first test catches the sum wrapping past 2^64. With total_before 90, written_ 5, size 10
    // and max_total 100, total is 105, so this fails with TotalLimit carrying 105.
    if (total < entry_.total_before || total > entry_.max_total) {
      return CopyFailure{CopyFailure::Kind::TotalLimit, {}, {}, total};
    }
    crc_ = crc32_z(crc_, bytes, size);
    const auto span = std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes), size);
    // written_ is the block's offset in the output file, so each block lands right after the one
    // before.
    if (auto ec = put_(span, written_)) return CopyFailure{CopyFailure::Kind::Write, {}, ec, 0};
    written_ += size;
    return std::nullopt;
  }

  // The data could not be decoded: with nothing written yet, the entry itself is unreadable.
  CopyFailure decode_failure(std::string text) const {
    // A decode error before any output counts as an unreadable entry; after some output, as a read
    // failure.
    return CopyFailure{written_ == 0 ? CopyFailure::Kind::Unreadable : CopyFailure::Kind::Read, std::move(text), {}, 0};
  }

  // The checks the archive reader makes at the end of an entry.
  std::optional<CopyFailure> check_end() const {
    if (consumed_ != entry_.compressed_size) {
      return read_failure(fmt::format("ZIP compressed data is wrong size (read {}, expected {})", consumed_,
                                      entry_.compressed_size));
    }
    if (written_ != entry_.size) {
      return read_failure(
          fmt::format("ZIP uncompressed data is wrong size (read {}, expected {})", written_, entry_.size));
    }
    if (crc_ != entry_.crc32) return read_failure("Invalid checksum");
    return std::nullopt;
  }

  // The last `size` bytes read were not the entry's.
  void give_back(std::size_t size) { consumed_ -= size; }

 private:
  int archive_fd_;
  const ZipEntryData& entry_;
  const EntryBytesPut& put_;
  std::uint64_t consumed_ = 0;
  std::uint64_t written_ = 0;
  uLong crc_ = crc32_z(0, nullptr, 0);
};

std::optional<CopyFailure> copy_stored(EntryCopy& copy, Buffers& buffers) {
  for (;;) {
    auto got = copy.read(buffers.in.get(), kDataBufferSize);
    if (!got) return got.error();
    // A zero read means consumed_ already equals compressed_size, so only the size and CRC checks
    // can fail here.
    if (*got == 0) return copy.check_end();
    if (auto failure = copy.write(buffers.in.get(), *got)) return failure;
  }
}

struct InflateEnd {
  void operator()(z_stream* stream) const noexcept { inflateEnd(stream); }
};

std::optional<CopyFailure> copy_deflated(EntryCopy& copy, Buffers& buffers) {
  z_stream stream{};
  // Negative window bits select raw deflate with no zlib header, as ZIP stores it.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return read_failure("Can't initialize ZIP decompression.");
  const std::unique_ptr<z_stream, InflateEnd> end_stream(&stream);
  for (;;) {
    if (stream.avail_in == 0) {
      auto got = copy.read(buffers.in.get(), kDataBufferSize);
      if (!got) return got.error();
      // The compressed data ran out before the deflate stream ended.
      if (*got == 0) return copy.decode_failure("Truncated ZIP file data");
      stream.next_in = buffers.in.get();
      stream.avail_in = static_cast<uInt>(*got);
    }
    stream.next_out = buffers.out.get();
    stream.avail_out = kDataBufferSize;
    const int r = inflate(&stream, Z_NO_FLUSH);
    // Z_BUF_ERROR only says inflate could make no progress in this call; the loop goes on and
    // refills input once avail_in is 0.
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
      return copy.decode_failure(fmt::format("ZIP decompression failed ({})", r));
    }
    if (auto failure = copy.write(buffers.out.get(), kDataBufferSize - stream.avail_out)) return failure;
    if (r == Z_STREAM_END) {
      // Input read past the stream's end is not counted, so check_end compares compressed_size
      // with the bytes the stream really used.
      copy.give_back(stream.avail_in);  // read ahead, but not part of the stream
      return std::nullopt;
    }
  }
}

}  // namespace

std::optional<CopyFailure> copy_zip_entry_data(int archive_fd, const ZipEntryData& entry, int out_fd) {
  // Puts each block into out_fd at its offset with write_all_at.
  return copy_zip_entry_data(archive_fd, entry, [out_fd](std::span<const std::byte> bytes, std::uint64_t offset) {
    return write_all_at(out_fd, bytes, offset);
  });
}

std::optional<CopyFailure> copy_zip_entry_data(int archive_fd, const ZipEntryData& entry, const EntryBytesPut& put) {
  EntryCopy copy(archive_fd, entry, put);
  Buffers& buffers = thread_buffers();
  // copy_stored runs check_end itself; the deflate path runs it below once the stream has ended.
  if (!entry.is_deflated) return copy_stored(copy, buffers);
  if (auto failure = copy_deflated(copy, buffers)) return failure;
  return copy.check_end();
}

}  // namespace vornic::core::internal
