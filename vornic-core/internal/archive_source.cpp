/*
 * Wraps libarchive reading and checks a ZIP file's central directory by hand. Utf8NameLocale
 * switches the calling thread to a UTF-8 C locale for its lifetime, and entry names, data blocks
 * and error text come back in the module's own types. read_zip_directory_facts finds the end
 * record and follows a ZIP64 record when a locator points to one. It then works out any leading
 * stub and walks each central entry and its local header, looking for a NUL byte in a name. Its
 * two overloads, one over a file descriptor and one over bytes in memory, share that walk through
 * a ReadAt callback.
 */
#include "vornic-core/internal/archive_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace vornic::core::internal {

// uselocale acts per thread, so only this thread changes. When the locale cannot be created,
// nothing is switched and the destructor does nothing.
Utf8NameLocale::Utf8NameLocale() {
  own_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (own_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(own_);
}

Utf8NameLocale::~Utf8NameLocale() {
  if (own_ == static_cast<locale_t>(nullptr)) return;
  // The earlier locale is restored before ours is freed, so the freed locale is no longer in use.
  uselocale(previous_);
  freelocale(own_);
}

std::string archive_error_text(archive* a) {
  const char* text = archive_error_string(a);
  if (text == nullptr || *text == '\0') return "unknown archive error";
  // libarchive's bad-CRC message is reported as "Invalid checksum".
  if (std::string_view(text).starts_with("ZIP bad CRC")) return "Invalid checksum";
  return text;
}

std::string entry_name_bytes(archive_entry* entry) {
  // The raw pathname is preferred and the UTF-8 form is the fallback; an empty result means the
  // entry has neither.
  if (const char* name = archive_entry_pathname(entry)) return name;
  if (const char* name = archive_entry_pathname_utf8(entry)) return name;
  return {};
}

DataBlock read_data_block(archive* a) {
  const void* data = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  const int r = archive_read_data_block(a, &data, &size, &offset);
  DataBlock block;
  block.offset = offset;
  // A warning still carries its data, so those bytes are kept alongside the fault.
  if (r == ARCHIVE_OK || r == ARCHIVE_WARN) {
    block.bytes = std::span<const std::byte>(static_cast<const std::byte*>(data), size);
  }
  if (r == ARCHIVE_OK) {
    block.status = DataBlock::Status::More;
  } else if (r == ARCHIVE_EOF) {
    block.status = DataBlock::Status::End;
  } else if (r == ARCHIVE_WARN) {
    // libarchive's data warnings are the end-of-entry checks: CRC-32 and sizes.
    block.status = DataBlock::Status::Fault;
    block.error = archive_error_text(a);
  } else {
    block.status = DataBlock::Status::Failed;
    block.error = archive_error_text(a);
  }
  return block;
}

namespace {

std::uint64_t read_le(const unsigned char* p, int bytes) {
  std::uint64_t value = 0;
  // Little-endian: the last byte read goes highest, so {0x34, 0x12} gives 0x1234.
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Random access to the archive's bytes: false when the `size` bytes at `offset` are not all there.
using ReadAt = std::function<bool(unsigned char* out, std::size_t size, std::uint64_t offset)>;

bool read_at_fd(int fd, unsigned char* out, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    // Zero means the file ended before the range and negative means an error; either way the range
    // is not all there.
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

constexpr std::size_t kEocdSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EocdSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint64_t kAll32 = 0xFFFFFFFF;

struct EndRecord {
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
  std::uint64_t record_position = 0;  // where the end record (or ZIP64 record) lies in the file
};

std::optional<EndRecord> find_end_record(const ReadAt& read, std::uint64_t file_size) {
  if (file_size < kEocdSize) return std::nullopt;
  // Leaves room for the fixed record, the largest comment it can declare and the ZIP64 locator
  // before it. A smaller file is read whole.
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEocdSize + 0xFFFF + kLocatorSize);
  const std::uint64_t tail_start = file_size - tail_size;
  std::vector<unsigned char> tail(tail_size);
  if (!read(tail.data(), tail.size(), tail_start)) return std::nullopt;
  // The last record signature that leaves room for a whole record wins, as readers take it.
  for (std::size_t pos = tail.size() - kEocdSize + 1; pos-- > 0;) {
    if (std::memcmp(&tail[pos], "PK\x05\x06", 4) != 0) continue;
    EndRecord end{read_le(&tail[pos + 10], 2), read_le(&tail[pos + 12], 4), read_le(&tail[pos + 16], 4),
                  tail_start + pos};
    // A locator directly before the record points at a ZIP64 record. Its 64-bit values replace the
    // 32-bit ones only when it lies inside the file and carries its signature.
    if (pos >= kLocatorSize && std::memcmp(&tail[pos - kLocatorSize], "PK\x06\x07", 4) == 0) {
      const std::uint64_t record_offset = read_le(&tail[pos - kLocatorSize + 8], 8);
      std::array<unsigned char, kZip64EocdSize> record{};
      if (file_size >= kZip64EocdSize && record_offset <= file_size - kZip64EocdSize &&
          read(record.data(), record.size(), record_offset) && std::memcmp(record.data(), "PK\x06\x06", 4) == 0) {
        return EndRecord{read_le(&record[32], 8), read_le(&record[40], 8), read_le(&record[48], 8), record_offset};
      }
    }
    // Only the last signature is ever considered, and a failed ZIP64 lookup keeps the 32-bit
    // values.
    return end;
  }
  return std::nullopt;
}

// The local header offset of a central directory entry, from its ZIP64 field when the 32-bit one
// is saturated.
std::optional<std::uint64_t> local_header_offset(const unsigned char* header, const unsigned char* extra,
                                                 std::size_t extra_size) {
  const std::uint64_t offset32 = read_le(header + 42, 4);
  if (offset32 != kAll32) return offset32;
  // Extra fields are tag and length pairs; a length that runs past the extra data ends the walk.
  for (std::size_t at = 0; at + 4 <= extra_size;) {
    const std::uint64_t tag = read_le(extra + at, 2);
    const std::size_t size = read_le(extra + at + 2, 2);
    if (at + 4 + size > extra_size) break;
    if (tag == 0x0001) {
      // The ZIP64 field lists only saturated values, in the order uncompressed size, compressed
      // size, offset. With both sizes saturated, the offset sits at bytes 16 to 23 and the field
      // needs at least 24.
      std::size_t skip = 0;
      if (read_le(header + 24, 4) == kAll32) skip += 8;  // uncompressed size
      if (read_le(header + 20, 4) == kAll32) skip += 8;  // compressed size
      if (skip + 8 <= size) return read_le(extra + at + 4 + skip, 8);
      break;
    }
    at += 4 + size;
  }
  return std::nullopt;
}

bool has_nul(const unsigned char* bytes, std::size_t size) { return std::memchr(bytes, 0, size) != nullptr; }

ZipDirectoryFacts read_facts(const ReadAt& read, std::uint64_t file_size) {
  ZipDirectoryFacts facts;
  const auto end = find_end_record(read, file_size);
  if (!end) return facts;
  facts.declared_entries = end->entries;
  // The directory is taken to end where the record begins. A size larger than that position leaves
  // only the declared count.
  if (end->directory_size > end->record_position) return facts;
  // Data before the archive (a self-extracting stub) shifts every recorded offset alike.
  const std::uint64_t directory_start = end->record_position - end->directory_size;
  if (directory_start < end->directory_offset) return facts;
  // Example: a 100-byte stub before an archive whose directory records offset 5000 puts the
  // directory at 5100, so 100 is added to every local header offset.
  const std::uint64_t shift = directory_start - end->directory_offset;
  std::vector<unsigned char> directory(end->directory_size);
  if (!read(directory.data(), directory.size(), directory_start)) return facts;
  for (std::size_t pos = 0; pos + kCentralHeaderSize <= directory.size();) {
    const unsigned char* header = &directory[pos];
    // The walk stops at the first entry without a central header signature, or whose name, extra
    // and comment would run past the directory.
    if (std::memcmp(header, "PK\x01\x02", 4) != 0) break;
    const std::size_t name_size = read_le(header + 28, 2);
    const std::size_t extra_size = read_le(header + 30, 2);
    const std::size_t comment_size = read_le(header + 32, 2);
    const std::size_t next = pos + kCentralHeaderSize + name_size + extra_size + comment_size;
    if (next > directory.size()) break;
    // A NUL in either the central or the local name marks the archive and ends the walk at once.
    if (has_nul(header + kCentralHeaderSize, name_size)) {
      facts.name_with_nul = true;
      return facts;
    }
    if (const auto local = local_header_offset(header, header + kCentralHeaderSize + name_size, extra_size)) {
      std::array<unsigned char, kLocalHeaderSize> local_header{};
      if (read(local_header.data(), local_header.size(), *local + shift) &&
          std::memcmp(local_header.data(), "PK\x03\x04", 4) == 0) {
        // The local name length is read from the local header itself, not from the central entry.
        std::vector<unsigned char> local_name(read_le(&local_header[26], 2));
        if (read(local_name.data(), local_name.size(), *local + shift + kLocalHeaderSize) &&
            has_nul(local_name.data(), local_name.size())) {
          facts.name_with_nul = true;
          return facts;
        }
      }
    }
    pos = next;
  }
  return facts;
}

}  // namespace

ZipDirectoryFacts read_zip_directory_facts(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return {};
  const auto read = [fd](unsigned char* out, std::size_t size, std::uint64_t offset) {
    return read_at_fd(fd, out, size, offset);
  };
  return read_facts(read, static_cast<std::uint64_t>(st.st_size));
}

ZipDirectoryFacts read_zip_directory_facts(std::span<const std::byte> bytes) {
  const auto read = [bytes](unsigned char* out, std::size_t size, std::uint64_t offset) {
    // Size is compared with the room left after offset, so a huge size cannot overflow a sum.
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    // An empty name reads nothing, and its buffer may have no storage at all.
    if (size != 0) std::memcpy(out, bytes.data() + offset, size);
    return true;
  };
  return read_facts(read, bytes.size());
}

}  // namespace vornic::core::internal
