#pragma once
// Caps that every archive extraction applies, counted on what it actually does.

#include <cstdint>
#include <limits>

namespace vornic::core {

inline constexpr std::uint64_t MAX_ARCHIVE_ENTRIES = 200000;
inline constexpr std::uint64_t MAX_EXTRACTED_BYTES = 21474836480ULL;   // 20 GiB
inline constexpr std::uint64_t MAX_RUNTIME_ENTRY_BYTES = 2147483648ULL;  // 2 GiB

// Caps of one extraction. Entries are counted as the archive lists them; bytes are those actually
// written to disk, so an entry that declares a small size and inflates to more is still stopped.
struct ExtractLimits {
  std::uint64_t max_entries = MAX_ARCHIVE_ENTRIES;
  std::uint64_t max_total_bytes = MAX_EXTRACTED_BYTES;
  // Largest single file; only the runtime extraction applies it.
  std::uint64_t max_entry_bytes = std::numeric_limits<std::uint64_t>::max();
};

inline constexpr ExtractLimits kPackExtractLimits{};
inline constexpr ExtractLimits kRuntimeExtractLimits{
    .max_entries = MAX_ARCHIVE_ENTRIES,
    .max_total_bytes = MAX_EXTRACTED_BYTES,
    .max_entry_bytes = MAX_RUNTIME_ENTRY_BYTES,
};

}  // namespace vornic::core
