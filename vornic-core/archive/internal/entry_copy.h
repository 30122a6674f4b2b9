#pragma once
// Streaming one entry's data from the reader into an open file, counting the bytes actually
// written against the extraction's caps.

#include <archive.h>

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include <tl/expected.hpp>

#include "vornic-core/archive/internal/archive_source.h"

namespace vornic::core::internal {

// Bytes written so far by one extraction and its caps.
struct WriteBudget {
  std::uint64_t total = 0;
  std::uint64_t max_total = 0;
  std::uint64_t max_entry = 0;
};

struct CopyFailure {
  enum class Kind {
    Read,        // the reader failed or the entry failed its check; `read_error`
    Unreadable,  // the entry's data could not be decoded at all and nothing was written; `read_error`
    Write,       // writing the file failed; `write_error`
    TotalLimit,  // the extraction would pass max_total; `count` is the total it would reach
    EntryLimit,  // the entry would pass max_entry; `count` is the entry size it would reach
  };
  Kind kind = Kind::Read;
  std::string read_error;
  std::error_code write_error;
  std::uint64_t count = 0;
};

// Where an entry's data goes. `put` writes `bytes` at `offset`; a non-zero `truncate_to` (only
// with no bytes) makes the file that long, for a hole at the end of a sparse entry.
// Writes all of `bytes` at `offset`, across short writes and interruptions.
std::error_code write_all_at(int fd, std::span<const std::byte> bytes, std::uint64_t offset);

class EntryDataSink {
 public:
  virtual ~EntryDataSink() = default;
  virtual std::error_code put(std::uint64_t offset, std::span<const std::byte> bytes, std::uint64_t truncate_to) = 0;
};

// Hands `first` (already read) and every following block of the current entry to `sink`, at the
// offsets the reader gives, charging `budget` before each block as copy_entry_data does.
tl::expected<std::uint64_t, CopyFailure> stream_entry_data(archive* a, DataBlock first, EntryDataSink& sink,
                                                           WriteBudget& budget);
tl::expected<std::uint64_t, CopyFailure> stream_entry_bytes(std::string_view data, EntryDataSink& sink,
                                                            WriteBudget& budget);

// Writes `first` (already read) and every following block of the current entry into `fd`, at the
// offsets the reader gives (holes of sparse entries included in the count). A block that would pass
// a cap is not written. Returns the entry's size written.
tl::expected<std::uint64_t, CopyFailure> copy_entry_data(archive* a, DataBlock first, int fd,
                                                         WriteBudget& budget);

// Writes `data` into `fd` as a whole entry under the same caps.
tl::expected<std::uint64_t, CopyFailure> write_entry_bytes(std::string_view data, int fd,
                                                           WriteBudget& budget);

}  // namespace vornic::core::internal
