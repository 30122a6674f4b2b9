#pragma once
// Reading one ZIP entry's data straight from the archive file (stored or deflated), so that
// entries can be inflated on several threads at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <system_error>

#include "vornic-core/archive/internal/entry_copy.h"

namespace vornic::core::internal {

struct ZipEntryData {
  std::uint64_t offset = 0;  // of the entry's data in the archive file
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // declared
  std::uint32_t crc32 = 0;
  bool is_deflated = false;  // else stored
  // The bytes the entries before it write, and the extraction's cap on all of them.
  std::uint64_t total_before = 0;
  std::uint64_t max_total = 0;
};

// Writes the entry's data into `out_fd` from offset 0, reading `archive_fd` with positioned reads
// (safe from several threads). Like the archive reader it checks, once the data ends, the bytes
// read and written against the sizes and the CRC-32 declared; a block that would pass the cap is
// not written. The bytes written before a failure stay. Thread-safe.
std::optional<CopyFailure> copy_zip_entry_data(int archive_fd, const ZipEntryData& entry, int out_fd);

// Where copy_zip_entry_data's bytes go: `bytes` belong at `offset` of the entry's data.
using EntryBytesPut = std::function<std::error_code(std::span<const std::byte> bytes, std::uint64_t offset)>;

// The same, handing the data to `put` block by block in order (a failure it gives is a Write one).
std::optional<CopyFailure> copy_zip_entry_data(int archive_fd, const ZipEntryData& entry, const EntryBytesPut& put);

}  // namespace vornic::core::internal
