#pragma once
// The names of a ZIP's entries as the archive stores them, for the users of the general reader.
// That reader hands a name over as a C string, cut short at a NUL, and a name flagged UTF-8 in its
// composed form (NFC), so a name stored decomposed would read as its composed twin, another
// entry. Its users take the stored bytes instead, matched to the entry the reader is at.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vornic-core/archive/internal/zip_layout.h"

namespace vornic::core::internal {

class StoredEntryNames {
 public:
  explicit StoredEntryNames(const ZipLayout& layout);

  // The name of the `index`-th entry the general reader handed over (from 0), which it read as
  // `read`: the bytes the entry's local header stores (where the reader reads the name), when
  // `read` is what the reader makes of them; a name whose backslashes it turned into slashes keeps
  // that turn, and a NUL only the central directory's name holds makes that name the entry's.
  // Otherwise `read` itself: the record at that place is not certainly this entry's. Call it under
  // Utf8NameLocale, as the reader reads.
  std::string name(std::uint64_t index, const std::string& read) const;

 private:
  // The local and central names by their place in the reader's order; none where the layout is
  // not the one the reader certainly follows.
  std::vector<std::pair<std::string, std::string>> stored_;
};

}  // namespace vornic::core::internal
