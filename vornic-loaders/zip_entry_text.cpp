/*
 * Scans a ZIP archive's entries once, in stored order. Only entries whose names were asked for are
 * read into memory, and the scan stops as soon as every name is filled. Results line up with the
 * names by index. The archive-level error is returned only when the scan stopped before anything
 * was found.
 */
#include "vornic-loaders/zip_entry_text.h"

#include "vornic-core/archive/archive_reader.h"
#include "vornic-core/utf8.h"

namespace vornic::loaders {

namespace {

ZipEntryText read_entry(core::ArchiveReader& reader) {
  ZipEntryText out;
  // Set before reading, so an entry whose data fails still counts as found, with read_error saying
  // why.
  out.found = true;
  std::string text;
  if (auto failed = reader.read([&](std::span<const std::byte> block) {
        text.append(reinterpret_cast<const char*>(block.data()), block.size());
        return true;
      })) {
    out.read_error = std::move(*failed);
    return out;
  }
  if (!core::is_valid_utf8(text)) {
    out.read_error = "stream did not contain valid UTF-8";
    return out;
  }
  out.text = std::move(text);
  return out;
}

}  // namespace

tl::expected<std::vector<ZipEntryText>, ZipOpenError> read_zip_entry_texts(
    const std::filesystem::path& path, std::span<const std::string_view> names) {
  auto reader = core::ArchiveReader::open_zip(path, core::entry_name_as_stored);
  if (!reader) {
    const bool opening = reader.error().stage == core::ArchiveReader::Stage::OpenFile;
    return tl::unexpected(ZipOpenError{opening ? ZipOpenError::Stage::OpenFile : ZipOpenError::Stage::ReadArchive,
                                       std::move(reader.error().detail)});
  }

  std::vector<ZipEntryText> found(names.size());
  std::size_t missing = names.size();
  std::optional<std::string> stopped;  // why the reader stopped before the end
  while (missing > 0) {
    auto entry = reader->next();
    if (!entry) {
      stopped = std::move(entry.error());
      break;
    }
    if (!*entry) break;
    // A header taken with a warning ends the search as a failed one does.
    if ((*entry)->warning) {
      stopped = std::move((*entry)->warning);
      break;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      // A filled slot is skipped, so a name repeated in the archive keeps its first entry. A name
      // asked for twice takes the next entry with that name.
      if (found[i].found || names[i] != (*entry)->name) continue;
      // An entry that cannot be opened counts as absent.
      if ((*entry)->is_encrypted) break;
      found[i] = read_entry(*reader);
      --missing;
      break;
    }
  }
  // Once anything was found, the stop reason is dropped and the partial result is returned.
  if (stopped && missing == names.size()) {
    return tl::unexpected(ZipOpenError{ZipOpenError::Stage::ReadArchive, std::move(*stopped)});
  }
  return found;
}

}  // namespace vornic::loaders
