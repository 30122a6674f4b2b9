#pragma once
// Unpacking a downloaded Java runtime archive (tar.gz, or ZIP) from memory into its installation
// directory, rebuilding every entry name from cleaned pieces.

#include <cstddef>
#include <filesystem>
#include <span>

#include "vornic-core/error.h"
#include "vornic-core/archive/extract_limits.h"

namespace vornic::core {

// `destination` must exist; entry paths stay whole (no leading folder is stripped). Each name is
// split at "/" and backslash and every piece passes sanitize_entry_name_piece; pieces that clean to
// nothing vanish. A tar.gz keeps exec bits (files become 0755 or 0644, never setuid) and symbolic
// links whose target stays inside the destination; other links, devices and fifos are skipped. A ZIP
// takes names and bytes only (a link entry becomes a file holding the link text).
// Failure: one Error whose message is "ZIP extraction failed: " followed by one of
// "Absolute paths not allowed: {name}", "Path traversal detected: {name} escapes base directory",
// "File too large: {size} bytes (max: {max})", "ZIP error: {e}", "TAR error: {e}",
// "Archive has too many entries: {n} > {max}", "Archive extracted size exceeds limit: {total} > {max}".
// Nothing written before a failure is removed.
Result<void> extract_jre_archive(std::span<const std::byte> archive,
                                 const std::filesystem::path& destination,
                                 const ExtractLimits& limits = kRuntimeExtractLimits);

}  // namespace vornic::core
