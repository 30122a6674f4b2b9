#pragma once
// libarchive reading shared by the pack and runtime extractions and the entry-by-entry reader
// (archive_reader.h): the reader handle, name conversion and entry data blocks.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vornic::core::internal {

// While alive, libarchive on this thread converts names as UTF-8: names flagged UTF-8 then arrive
// whole whatever the process locale (under "C" they would be dropped), and names without the flag
// arrive as their stored bytes. Also keeps system error texts in English. The thread's own locale
// is back when it goes; other threads are not touched.
class Utf8NameLocale {
 public:
  Utf8NameLocale();
  ~Utf8NameLocale();
  Utf8NameLocale(const Utf8NameLocale&) = delete;
  Utf8NameLocale& operator=(const Utf8NameLocale&) = delete;

 private:
  locale_t utf8_ = nullptr;  // none when the system has no C.UTF-8: names then follow the thread's locale
  locale_t previous_ = nullptr;
};

struct ArchiveFree {
  void operator()(archive* a) const noexcept { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

// The reader's last error text as it words it, without trailing white space; "unknown archive
// error" when it has none.
std::string reader_error_text(archive* a);

// reader_error_text, but a CRC-32 mismatch reads "Invalid checksum".
std::string archive_error_text(archive* a);

// The entry name as stored (see Utf8NameLocale), empty when the reader has none.
std::string entry_name_bytes(archive_entry* entry);

// What the reader makes of `utf8`, a name flagged UTF-8, under Utf8NameLocale: its composed form
// (NFC), by its own conversion. None when it cannot convert it.
std::optional<std::string> reader_composed_name(const std::string& utf8);

// One step of reading an entry's data.
struct DataBlock {
  enum class Status {
    More,    // `bytes` are data and more may follow
    End,     // `bytes` (maybe empty) are the last; `offset` + size is the entry's full size
    Fault,   // `bytes` are data, then the entry failed its check (CRC-32, size); `error` says why
    Failed,  // the reader could not produce data; `error` says why
  };
  Status status = Status::End;
  std::span<const std::byte> bytes;
  std::int64_t offset = 0;
  std::string error;
};
DataBlock read_data_block(archive* a);

}  // namespace vornic::core::internal
