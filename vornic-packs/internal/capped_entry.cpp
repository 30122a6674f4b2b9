/*
 * Turns the archive's current entry into writer content that streams each chunk to the writer's
 * sink while adding it to a running total shared across the extraction's entries. Once the total
 * passes the cap, reading stops, the flag is set and the content fails.
 */
#include "vornic-packs/internal/capped_entry.h"

#include "vornic-core/archive/extract_limits.h"

namespace vornic::packs::internal {

OverrideContent capped_entry_content(PackArchive& archive, InflatedBytes& inflated) {
  return [&archive, &inflated](const std::function<bool(std::span<const std::byte>)>& write)
             -> tl::expected<void, std::string> {
    auto failed = archive.read([&](std::span<const std::byte> chunk) {
      inflated.total += chunk.size();
      // The chunk is counted before the test, so the chunk that crosses the cap is never written.
      if (inflated.total > core::MAX_EXTRACTED_BYTES) {
        inflated.is_over_cap = true;
        return false;
      }
      return write(chunk);
    });
    if (failed) return tl::unexpected(*failed);
    if (inflated.is_over_cap) return tl::unexpected(std::string("extracted size exceeds the limit"));
    return {};
  };
}

}  // namespace vornic::packs::internal
