#include "vornic-core/archive/internal/zip_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "vornic-core/utf8.h"

namespace vornic::core::internal {
namespace {

std::uint64_t read_le(const unsigned char* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

bool read_at_fd(int fd, unsigned char* out, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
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
constexpr std::uint16_t kEncryptionFlags = 0x0041;  // encrypted, strongly encrypted

struct EndRecord {
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
  std::uint64_t record_position = 0;  // where the end record (or ZIP64 record) lies in the file
  // One volume, no ZIP64 locator, and the record within the file's last 16 KiB.
  bool is_simple = false;
};

constexpr std::uint64_t kSimpleEndWithin = 16 * 1024;

std::optional<EndRecord> find_end_record(const ReadAt& read, std::uint64_t file_size) {
  if (file_size < kEocdSize) return std::nullopt;
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEocdSize + 0xFFFF + kLocatorSize);
  const std::uint64_t tail_start = file_size - tail_size;
  std::vector<unsigned char> tail(tail_size);
  if (!read(tail.data(), tail.size(), tail_start)) return std::nullopt;
  // The last record signature that leaves room for a whole record wins, as readers take it.
  for (std::size_t pos = tail.size() - kEocdSize + 1; pos-- > 0;) {
    if (std::memcmp(&tail[pos], "PK\x05\x06", 4) != 0) continue;
    EndRecord end{read_le(&tail[pos + 10], 2), read_le(&tail[pos + 12], 4), read_le(&tail[pos + 16], 4),
                  tail_start + pos};
    // The general reader looks only at the last 16 KiB, and never at the first byte it looked at.
    const std::uint64_t general_tail_start = file_size - std::min(file_size, kSimpleEndWithin);
    end.is_simple = end.record_position > general_tail_start && read_le(&tail[pos + 4], 2) == 0 &&
                    read_le(&tail[pos + 6], 2) == 0 && read_le(&tail[pos + 8], 2) == end.entries;
    if (pos >= kLocatorSize && std::memcmp(&tail[pos - kLocatorSize], "PK\x06\x07", 4) == 0) {
      end.is_simple = false;  // the general reader may take the directory from the ZIP64 record
      const std::uint64_t record_offset = read_le(&tail[pos - kLocatorSize + 8], 8);
      std::array<unsigned char, kZip64EocdSize> record{};
      if (file_size >= kZip64EocdSize && record_offset <= file_size - kZip64EocdSize &&
          read(record.data(), record.size(), record_offset) && std::memcmp(record.data(), "PK\x06\x06", 4) == 0) {
        return EndRecord{read_le(&record[32], 8), read_le(&record[40], 8), read_le(&record[48], 8), record_offset};
      }
    }
    return end;
  }
  return std::nullopt;
}

// Reads the extra fields as the general reader does, taking ZIP64 values for the saturated ones
// among `values` in order. False when that reader would refuse them, or when a field changes what
// the entry is: another name, the experimental attributes field or AES encryption.
bool read_extra(const unsigned char* extra, std::size_t extra_size, std::span<std::uint64_t* const> values) {
  constexpr std::uint64_t kZip64Tag = 0x0001;
  constexpr std::uint64_t kTimeTag = 0x5455;
  constexpr std::uint64_t kAttributesTag = 0x6c78;
  constexpr std::uint64_t kUnicodePathTag = 0x7075;
  constexpr std::uint64_t kAesTag = 0x9901;
  constexpr std::uint64_t kMaxValue = 0x7FFFFFFFFFFFFFFF;
  if (extra_size > 0 && extra_size < 4) return false;
  for (std::size_t at = 0; at + 4 <= extra_size;) {
    const std::uint64_t tag = read_le(extra + at, 2);
    const std::size_t size = read_le(extra + at + 2, 2);
    if (at + 4 + size > extra_size) return false;
    const unsigned char* data = extra + at + 4;
    if (tag == kAttributesTag || tag == kUnicodePathTag || tag == kAesTag) return false;
    if (tag == kTimeTag && size == 0) return false;
    if (tag == kZip64Tag) {
      std::size_t used = 0;
      for (std::uint64_t* value : values) {
        if (*value != kAll32) continue;
        if (used + 8 > size || read_le(data + used, 8) > kMaxValue) return false;
        *value = read_le(data + used, 8);
        used += 8;
      }
    }
    at += 4 + size;
  }
  return true;
}

// Reads the local header of `entry` (at `position` in the file) and what it says of the entry.
void read_local_header(const ReadAt& read, std::uint64_t position, ZipEntryRecord& entry) {
  std::array<unsigned char, kLocalHeaderSize> header{};
  if (!read(header.data(), header.size(), position) || std::memcmp(header.data(), "PK\x03\x04", 4) != 0) return;
  const std::size_t name_size = read_le(&header[26], 2);
  const std::size_t extra_size = read_le(&header[28], 2);
  std::vector<unsigned char> name_and_extra(name_size + extra_size);
  if (!read(name_and_extra.data(), name_and_extra.size(), position + kLocalHeaderSize)) return;
  const std::string_view name(reinterpret_cast<const char*>(name_and_extra.data()), name_size);
  entry.local_name = name;
  entry.data_offset = position + kLocalHeaderSize + name_size + extra_size;

  std::uint64_t crc = read_le(&header[14], 4);
  std::uint64_t compressed = read_le(&header[18], 4);
  std::uint64_t size = read_le(&header[22], 4);
  std::uint64_t* const sizes[] = {&size, &compressed};
  if (!read_extra(name_and_extra.data() + name_size, extra_size, sizes)) entry.extras_are_plain = false;
  // A value the local header leaves out (zero) is taken from the central directory. A saturated
  // one is left out only where a ZIP64 field gave the value (read_extra put it in place above);
  // the general reader refuses any other difference, a saturated CRC-32 too.
  const auto agrees = [](std::uint64_t local, std::uint64_t central) { return local == 0 || local == central; };
  const bool values_agree =
      agrees(crc, entry.crc32) && agrees(compressed, entry.compressed_size) && agrees(size, entry.size);
  const auto flags = static_cast<std::uint16_t>(read_le(&header[6], 2));
  entry.local_agrees = name == entry.name && read_le(&header[8], 2) == entry.method &&
                       (flags & kEncryptionFlags) == (entry.flags & kEncryptionFlags) && values_agree;
}

}  // namespace

bool is_plain_entry(const ZipEntryRecord& entry, std::uint64_t directory_start) {
  constexpr std::uint16_t kUtf8Name = 0x0800;
  constexpr std::uint16_t kMaskedHeaders = 0x2000;
  constexpr std::uint16_t kStored = 0;
  constexpr std::uint16_t kDeflated = 8;
  constexpr unsigned kUnixHost = 3;
  constexpr std::uint32_t kDosDirectory = 0x10;
  if ((entry.flags & (kEncryptionFlags | kMaskedHeaders)) != 0) return false;
  if (entry.method != kStored && entry.method != kDeflated) return false;
  if (entry.method == kStored && entry.compressed_size != entry.size) return false;
  if (!entry.extras_are_plain || !entry.local_agrees || !entry.data_offset) return false;
  if (entry.name.find('\0') != std::string::npos || entry.local_name.find('\0') != std::string::npos) return false;
  if (*entry.data_offset > directory_start || entry.compressed_size > directory_start - *entry.data_offset) {
    return false;
  }
  if ((entry.flags & kUtf8Name) != 0 && !is_valid_utf8(entry.name)) return false;
  // The general reader turns some names' backslashes into slashes; such names take its way.
  if (entry.name.find('\\') != std::string::npos) return false;
  // Folders are the names ending in a slash (a folder's data is never read, here or there).
  const bool ends_in_slash = !entry.name.empty() && entry.name.back() == '/';
  const unsigned type = (entry.made_by >> 8) == kUnixHost ? (entry.external_attributes >> 16) & S_IFMT : 0;
  if (type != 0 && type != S_IFREG && type != S_IFDIR) return false;
  return ends_in_slash || (type != S_IFDIR && (entry.external_attributes & kDosDirectory) == 0);
}

ZipLayout read_zip_layout(const ReadAt& read, std::uint64_t file_size) {
  ZipLayout layout;
  const auto end = find_end_record(read, file_size);
  if (!end) return layout;
  layout.declared_entries = end->entries;
  if (end->directory_size > end->record_position) return layout;
  const std::uint64_t directory_start = end->record_position - end->directory_size;
  if (directory_start < end->directory_offset) return layout;
  const std::uint64_t shift = directory_start - end->directory_offset;
  layout.directory_start = directory_start;
  layout.is_simple = end->is_simple && shift == 0;
  std::vector<unsigned char> directory(end->directory_size);
  if (!read(directory.data(), directory.size(), directory_start)) return layout;
  std::size_t pos = 0;
  while (pos + kCentralHeaderSize <= directory.size()) {
    const unsigned char* header = &directory[pos];
    if (std::memcmp(header, "PK\x01\x02", 4) != 0) break;
    const std::size_t name_size = read_le(header + 28, 2);
    const std::size_t extra_size = read_le(header + 30, 2);
    const std::size_t comment_size = read_le(header + 32, 2);
    const std::size_t next = pos + kCentralHeaderSize + name_size + extra_size + comment_size;
    if (next > directory.size()) break;
    ZipEntryRecord& entry = layout.entries.emplace_back();
    entry.name.assign(reinterpret_cast<const char*>(header + kCentralHeaderSize), name_size);
    entry.made_by = static_cast<std::uint16_t>(read_le(header + 4, 2));
    entry.flags = static_cast<std::uint16_t>(read_le(header + 8, 2));
    entry.method = static_cast<std::uint16_t>(read_le(header + 10, 2));
    entry.crc32 = static_cast<std::uint32_t>(read_le(header + 16, 4));
    entry.compressed_size = read_le(header + 20, 4);
    entry.size = read_le(header + 24, 4);
    entry.external_attributes = static_cast<std::uint32_t>(read_le(header + 38, 4));
    std::uint64_t local = read_le(header + 42, 4);
    std::uint64_t* const values[] = {&entry.size, &entry.compressed_size, &local};
    entry.extras_are_plain = read_extra(header + kCentralHeaderSize + name_size, extra_size, values);
    if (local != kAll32 && local <= file_size - shift) {
      entry.local_header = local + shift;
      read_local_header(read, *entry.local_header, entry);
    }
    pos = next;
  }
  layout.is_whole = pos == directory.size() && layout.entries.size() == end->entries;
  return layout;
}

ZipLayout read_zip_layout(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return {};
  const auto read = [fd](unsigned char* out, std::size_t size, std::uint64_t offset) {
    return read_at_fd(fd, out, size, offset);
  };
  return read_zip_layout(read, static_cast<std::uint64_t>(st.st_size));
}

std::optional<std::vector<const ZipEntryRecord*>> plain_entries_in_data_order(const ZipLayout& layout) {
  if (!layout.is_whole || !layout.is_simple) return std::nullopt;
  std::vector<const ZipEntryRecord*> entries;
  entries.reserve(layout.entries.size());
  for (const auto& entry : layout.entries) {
    if (!is_plain_entry(entry, layout.directory_start)) return std::nullopt;
    // The general reader ends an entry of no data at once, checking neither its size nor its
    // CRC-32; the extraction checks both itself (EntriesWithoutData), and a stored one read here
    // is checked alike. A deflated one would fail here as a stream cut short, there on its size.
    if (entry.compressed_size == 0 && entry.method != 0) return std::nullopt;
    entries.push_back(&entry);
  }
  std::sort(entries.begin(), entries.end(), [](const ZipEntryRecord* a, const ZipEntryRecord* b) {
    return *a->local_header < *b->local_header;
  });
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const ZipEntryRecord& before = *entries[i - 1];
    if (*before.data_offset + before.compressed_size > *entries[i]->local_header) return std::nullopt;
  }
  return entries;
}

std::vector<const ZipEntryRecord*> entries_in_reader_order(const ZipLayout& layout) {
  const auto position = [](const ZipEntryRecord& r) {
    return r.local_header.value_or(std::numeric_limits<std::uint64_t>::max());
  };
  std::vector<const ZipEntryRecord*> order;
  order.reserve(layout.entries.size());
  for (const auto& entry : layout.entries) order.push_back(&entry);
  std::stable_sort(order.begin(), order.end(), [&](const ZipEntryRecord* a, const ZipEntryRecord* b) {
    return position(*a) < position(*b);
  });
  // The reader keeps one entry per local header: a second one there is never handed over.
  const auto repeated = std::unique(order.begin(), order.end(), [](const ZipEntryRecord* a, const ZipEntryRecord* b) {
    return a->local_header && a->local_header == b->local_header;
  });
  order.erase(repeated, order.end());
  return order;
}

EntriesWithoutData::EntriesWithoutData(const ZipLayout& layout) {
  const auto order = entries_in_reader_order(layout);
  for (std::uint64_t index = 0; index < order.size(); ++index) {
    const ZipEntryRecord& entry = *order[index];
    if (entry.compressed_size == 0 && entry.crc32 != 0) wrong_.emplace(index, entry.name);
  }
}

std::optional<std::string> EntriesWithoutData::failure(std::uint64_t index, std::string_view stored_name) const {
  const auto found = wrong_.find(index);
  if (found == wrong_.end() || found->second != stored_name) return std::nullopt;
  return "Invalid checksum";
}

ZipDirectoryFacts zip_directory_facts(const ZipLayout& layout) {
  ZipDirectoryFacts facts;
  facts.declared_entries = layout.declared_entries;
  for (const ZipEntryRecord& e : layout.entries) {
    for (const std::string* name : {&e.name, &e.local_name}) {
      if (name->find('\0') != std::string::npos) {
        facts.name_with_nul = *name;
        return facts;
      }
    }
  }
  return facts;
}

ZipDirectoryFacts read_zip_directory_facts(std::span<const std::byte> bytes) {
  const auto read = [bytes](unsigned char* out, std::size_t size, std::uint64_t offset) {
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    // An empty name reads nothing, and its buffer may have no storage at all.
    if (size != 0) std::memcpy(out, bytes.data() + offset, size);
    return true;
  };
  return zip_directory_facts(read_zip_layout(read, bytes.size()));
}

}  // namespace vornic::core::internal
