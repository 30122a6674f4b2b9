#include "vornic-core/archive/zip_directory.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "vornic-core/archive/internal/dest_tree.h"
#include "vornic-core/archive/internal/zip_entry_data.h"
#include "vornic-core/archive/internal/zip_layout.h"
#include "vornic-core/utf8.h"
#include "vornic-core/archive/zip_entry_name.h"

namespace vornic::core {
namespace {

using internal::ZipEntryRecord;

constexpr std::uint16_t kEncrypted = 0x0001;
constexpr std::uint16_t kUtf8Name = 0x0800;
// What the general reader says when it meets such an entry.
constexpr const char* kDamagedText = "Damaged Zip archive";

// The central directory alone says the name as the general reader would: no extra field that
// gives another name, no NUL or backslash, and UTF-8 where flagged.
bool has_plain_name(const ZipEntryRecord& entry) {
  if (!entry.extras_are_plain) return false;
  if (entry.name.find('\0') != std::string::npos || entry.name.find('\\') != std::string::npos) return false;
  return (entry.flags & kUtf8Name) == 0 || is_valid_utf8(entry.name);
}

// An entry no reader can read, named alike by both: its local header is missing, or it is
// encrypted behind an intact local header that says the same as the directory.
bool is_unreadable_alike(const ZipEntryRecord& entry) {
  if (!has_plain_name(entry)) return false;
  if (!entry.data_offset) return true;
  return (entry.flags & kEncrypted) != 0 && entry.local_agrees &&
         entry.local_name.find('\0') == std::string::npos;
}

ZipDirectory::Entry entry_of(const ZipEntryRecord& record) {
  std::string name = decode_zip_entry_name(record.name);
  const bool is_directory = name.ends_with("/");
  return {.name = std::move(name),
          .is_directory = is_directory,
          .is_encrypted = (record.flags & kEncrypted) != 0,
          .damage = record.data_offset ? std::string() : std::string(kDamagedText)};
}

}  // namespace

struct ZipDirectory::Data {
  internal::UniqueFd fd;
  std::vector<ZipEntryRecord> records;  // in data order, beside entries
  std::vector<Entry> entries;
};

ZipDirectory::ZipDirectory(std::unique_ptr<Data> data) : data_(std::move(data)) {}
ZipDirectory::ZipDirectory(ZipDirectory&&) noexcept = default;
ZipDirectory& ZipDirectory::operator=(ZipDirectory&&) noexcept = default;
ZipDirectory::~ZipDirectory() = default;

tl::expected<std::optional<ZipDirectory>, std::string> ZipDirectory::open(const std::filesystem::path& path) {
  internal::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return tl::unexpected(internal::last_errno().message());
  internal::ZipLayout layout = internal::read_zip_layout(fd.get());
  if (!layout.is_whole || !layout.is_simple) return std::nullopt;
  for (const ZipEntryRecord& record : layout.entries) {
    if (!internal::is_plain_entry(record, layout.directory_start) && !is_unreadable_alike(record)) return std::nullopt;
  }
  // A local header the directory places outside the file comes last; the general reader fails
  // on it wherever it stands.
  const auto position = [](const ZipEntryRecord& r) {
    return r.local_header.value_or(std::numeric_limits<std::uint64_t>::max());
  };
  std::stable_sort(layout.entries.begin(), layout.entries.end(),
                   [&](const ZipEntryRecord& a, const ZipEntryRecord& b) { return position(a) < position(b); });
  auto data = std::make_unique<Data>();
  data->fd = std::move(fd);
  data->records = std::move(layout.entries);
  for (const ZipEntryRecord& record : data->records) data->entries.push_back(entry_of(record));
  return std::optional<ZipDirectory>(ZipDirectory(std::move(data)));
}

const std::vector<ZipDirectory::Entry>& ZipDirectory::entries() const { return data_->entries; }

tl::expected<std::string, std::string> ZipDirectory::read(std::size_t index) const {
  const Entry& entry = data_->entries.at(index);
  if (!entry.damage.empty()) return tl::unexpected(entry.damage);
  if (entry.is_encrypted) return tl::unexpected(std::string("Encrypted entry"));
  const ZipEntryRecord& record = data_->records[index];
  // The cap stops data longer than declared before it is all in memory.
  const internal::ZipEntryData where{.offset = *record.data_offset,
                                     .compressed_size = record.compressed_size,
                                     .size = record.size,
                                     .crc32 = record.crc32,
                                     .is_deflated = record.method != 0,
                                     .total_before = 0,
                                     .max_total = record.size};
  std::string text;
  const auto put = [&text](std::span<const std::byte> bytes, std::uint64_t) {
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return std::error_code();
  };
  const auto failure = internal::copy_zip_entry_data(data_->fd.get(), where, put);
  if (!failure) return text;
  using Kind = internal::CopyFailure::Kind;
  switch (failure->kind) {
    case Kind::Read:
    case Kind::Unreadable: return tl::unexpected(failure->read_error);
    case Kind::Write: return tl::unexpected(failure->write_error.message());
    case Kind::TotalLimit:
    case Kind::EntryLimit: break;
  }
  return tl::unexpected(
      fmt::format("ZIP uncompressed data is wrong size (read more than {}, expected {})", record.size, record.size));
}

}  // namespace vornic::core
