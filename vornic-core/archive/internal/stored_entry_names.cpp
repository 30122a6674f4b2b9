#include "vornic-core/archive/internal/stored_entry_names.h"

#include <algorithm>
#include <optional>

#include "vornic-core/archive/internal/archive_source.h"

namespace vornic::core::internal {

namespace {

std::string with_slashes(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace

StoredEntryNames::StoredEntryNames(const ZipLayout& layout) {
  // Where the reader may find another directory, or the one read here is not whole, the places
  // of the two readings need not match.
  if (!layout.is_whole || !layout.is_simple) return;
  for (const ZipEntryRecord* entry : entries_in_reader_order(layout)) {
    stored_.push_back({entry->local_name, entry->name});
  }
}

std::string StoredEntryNames::name(std::uint64_t index, const std::string& read) const {
  if (index >= stored_.size()) return read;
  const auto& [local, central] = stored_[index];
  // A NUL in either stored name reaches the user's rule, as the extraction refuses both.
  const bool central_nul = central.find('\0') != std::string::npos && local.find('\0') == std::string::npos;
  const std::string& stored = central_nul ? central : local;
  const std::string cut = local.substr(0, local.find('\0'));
  if (read == cut) return stored;
  if (read == with_slashes(cut)) return with_slashes(stored);
  const std::optional<std::string> composed = reader_composed_name(cut);
  if (!composed) return read;
  if (read == *composed) return stored;
  if (read == with_slashes(*composed)) return with_slashes(stored);
  return read;
}

}  // namespace vornic::core::internal
