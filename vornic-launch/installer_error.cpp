/*
 * Renders installer errors as fixed English texts, each kind's prefix followed by its detail.
 */
#include "vornic-launch/installer_error.h"

#include <fmt/format.h>

namespace vornic::launch {

// Both digests appear exactly as stored in the record, with no case change.
std::string HashError::text() const { return fmt::format("SHA1 mismatch: expected {}, got {}", expected, got); }

std::string InstallerError::text() const {
  switch (kind) {
    case InstallerErrorKind::Io: return fmt::format("IO error: {}", detail);
    case InstallerErrorKind::Http: return fmt::format("HTTP error: {}", detail);
    // Sha1Mismatch is the only kind that reads hash instead of detail, nesting the hash text
    // inside its own prefix.
    case InstallerErrorKind::Sha1Mismatch: return fmt::format("SHA1 verification failed: {}", hash.text());
    case InstallerErrorKind::Query: return fmt::format("Query error: {}", detail);
    case InstallerErrorKind::UnsupportedLoader: return fmt::format("Loader not supported: {}", detail);
    case InstallerErrorKind::InvalidMetadata: return "Invalid metadata: expected Version";
    case InstallerErrorKind::MissingField: return fmt::format("Missing required field: {}", detail);
    case InstallerErrorKind::DownloadFailed: return fmt::format("Download failed: {}", detail);
    case InstallerErrorKind::Zip: return fmt::format("Zip error: {}", detail);
    case InstallerErrorKind::InvalidFileRecord: return fmt::format("Invalid file record: {}", detail);
    case InstallerErrorKind::Cancelled: return "Installation cancelled";
  }
  // Reached only for a kind value outside the listed enumerators, whose detail is then shown bare.
  return detail;
}

}  // namespace vornic::launch
