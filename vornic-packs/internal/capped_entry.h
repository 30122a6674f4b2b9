#pragma once
// Reading a pack's entries as override content while counting the bytes inflated against the
// extraction cap: a declared size can lie, so what the archive actually yields is what counts.
// Only this library includes it.

#include <cstdint>

#include "vornic-packs/internal/pack_archive.h"
#include "vornic-packs/override_writer.h"

namespace vornic::packs::internal {

// Bytes inflated so far across the entries of one extraction.
struct InflatedBytes {
  std::uint64_t total = 0;
  bool is_over_cap = false;  // set once `total` passed core::MAX_EXTRACTED_BYTES
};

// The current entry of `archive` as content for an OverrideWriter, adding each chunk to
// `inflated`. Past the cap the content stops with an error (so the writer keeps nothing of the
// entry) and sets `inflated.is_over_cap`; callers report the cap, not that error. Both references
// must outlive the content.
OverrideContent capped_entry_content(PackArchive& archive, InflatedBytes& inflated);

}  // namespace vornic::packs::internal
