#include "vornic-core/internal/archive_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace vornic::core::internal {

Utf8NameLocale::Utf8NameLocale() {
  own_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (own_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(own_);
}

Utf8NameLocale::~Utf8NameLocale() {
  if (own_ == static_cast<locale_t>(nullptr)) return;
  uselocale(previous_);
  freelocale(own_);
}

std::string archive_error_text(archive* a) {
  const char* text = archive_error_string(a);
  if (text == nullptr || *text == '\0') return "unknown archive error";
  if (std::string_view(text).starts_with("ZIP bad CRC")) return "Invalid checksum";
  return text;
}

std::string entry_name_bytes(archive_entry* entry) {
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
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

bool read_at(int fd, void* buffer, std::size_t size, off_t offset) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, offset);
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

constexpr std::size_t kEocdSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EocdSize = 56;

}  // namespace

std::optional<std::uint64_t> zip_declared_entry_count(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kEocdSize)) return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEocdSize + 0xFFFF + kLocatorSize);
  std::vector<unsigned char> tail(tail_size);
  if (!read_at(fd, tail.data(), tail.size(), static_cast<off_t>(file_size - tail_size))) return std::nullopt;
  // The last record signature that leaves room for a whole record wins, as readers take it.
  for (std::size_t pos = tail.size() - kEocdSize + 1; pos-- > 0;) {
    if (std::memcmp(&tail[pos], "PK\x05\x06", 4) != 0) continue;
    const std::uint64_t count16 = read_le(&tail[pos + 10], 2);
    if (pos >= kLocatorSize && std::memcmp(&tail[pos - kLocatorSize], "PK\x06\x07", 4) == 0) {
      const std::uint64_t record_offset = read_le(&tail[pos - kLocatorSize + 8], 8);
      std::array<unsigned char, kZip64EocdSize> record{};
      if (file_size >= kZip64EocdSize && record_offset <= file_size - kZip64EocdSize &&
          read_at(fd, record.data(), record.size(), static_cast<off_t>(record_offset)) &&
          std::memcmp(record.data(), "PK\x06\x06", 4) == 0) {
        return read_le(&record[32], 8);
      }
    }
    return count16;
  }
  return std::nullopt;
}

}  // namespace vornic::core::internal
