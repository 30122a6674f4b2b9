#pragma once
// What a ZIP's own records say, read before any entry is extracted: the end record, every central
// directory entry and the local header each one points to.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vornic::core::internal {

// One central directory entry, with what its local header adds.
struct ZipEntryRecord {
  std::string name;  // the bytes stored in the central directory
  std::uint16_t made_by = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t external_attributes = 0;
  std::uint64_t compressed_size = 0;  // ZIP64 values where the 32-bit fields are saturated
  std::uint64_t size = 0;
  std::optional<std::uint64_t> local_header;  // its position in the file
  // The extra fields (central and local) are well formed and none carries another name, other
  // attributes or encryption.
  bool extras_are_plain = true;
  // From the local header, when one was found there:
  std::optional<std::uint64_t> data_offset;
  std::string local_name;  // the bytes stored there, which the general reader takes the name from
  // The local header repeats the name, method and encryption flags, and its CRC-32 and sizes
  // are the central ones or left out (zero).
  bool local_agrees = false;
};

struct ZipLayout {
  // The entry count the end record declares (its ZIP64 record when present); empty when no end
  // record is found.
  std::optional<std::uint64_t> declared_entries;
  std::uint64_t directory_start = 0;  // where the central directory lies in the file
  // One volume without a ZIP64 locator, its end record less than 16 KiB from the end (where the
  // general reader finds it) and not at the file's first byte, and its
  // directory where the record says (no data before the archive).
  bool is_simple = false;
  // Every declared entry was read and the directory held nothing else.
  bool is_whole = false;
  std::vector<ZipEntryRecord> entries;
};

// Random access to the archive's bytes: false when the `size` bytes at `offset` are not all there.
using ReadAt = std::function<bool(unsigned char* out, std::size_t size, std::uint64_t offset)>;

// Reads as much of the layout as is there. Data before the archive (a self-extracting stub)
// shifts every recorded offset alike; the positions here are the file's own.
ZipLayout read_zip_layout(const ReadAt& read, std::uint64_t file_size);
ZipLayout read_zip_layout(int fd);

// The entries in the order of their data, which is the order the general archive reader takes
// them in, when our own reading of every one is certain to match that reader's: stored or
// deflated, not encrypted, local and central headers agreeing, plain extra fields, one name, data inside the file and
// shared by no two entries, and only the name saying whether it is a folder (no link, device or
// other type), and no entry without data unless stored. Empty when the archive needs the general
// reader.
std::optional<std::vector<const ZipEntryRecord*>> plain_entries_in_data_order(const ZipLayout& layout);

// One entry of plain_entries_in_data_order, on its own (the sharing of data aside): our reading
// of its name, kind and data is certain to match the general reader's.
bool is_plain_entry(const ZipEntryRecord& entry, std::uint64_t directory_start);

// The records in the order the general reader hands their entries over: by local header, one
// entry per local header (the first the directory lists), those without one last. Its users know
// the entry that reader is at by its place here.
std::vector<const ZipEntryRecord*> entries_in_reader_order(const ZipLayout& layout);

// What the general reader leaves unchecked: it ends an entry of no data at once, whatever CRC-32
// its directory declares, where the CRC-32 of no bytes is zero. Its users check such an entry
// here, knowing it by its place in that reader's order.
class EntriesWithoutData {
 public:
  explicit EntriesWithoutData(const ZipLayout& layout);
  // For the `index`-th entry the general reader handed over (from 0), named `stored_name`, which
  // gave no bytes: "Invalid checksum" when its record declares another CRC-32 than zero. None
  // when it declares zero, or when the record there is not certainly this entry's (another name).
  std::optional<std::string> failure(std::uint64_t index, std::string_view stored_name) const;

 private:
  // The names of the entries of no data and a CRC-32 other than zero, by their place.
  std::unordered_map<std::uint64_t, std::string> wrong_;
};

// What the pack and runtime extractions check before they extract.
struct ZipDirectoryFacts {
  std::optional<std::uint64_t> declared_entries;  // as in ZipLayout
  // The first entry name, in the central directory or in a local header, that holds a NUL byte.
  // The archive reader hands names over as C strings, which would cut such a name short.
  std::optional<std::string> name_with_nul;
};
ZipDirectoryFacts zip_directory_facts(const ZipLayout& layout);
ZipDirectoryFacts read_zip_directory_facts(std::span<const std::byte> bytes);

}  // namespace vornic::core::internal
