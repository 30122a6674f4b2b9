#pragma once
// Errors of the game-file installer and the natives step, each with its fixed English text.

#include <cstdint>
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace vornic::launch {

enum class InstallerErrorKind : std::uint8_t {
  Io,                 // "IO error: {}"
  Http,               // "HTTP error: {}"
  Sha1Mismatch,       // "SHA1 verification failed: {}"
  Query,              // "Query error: {}" (the query error's whole text)
  UnsupportedLoader,  // "Loader not supported: {}"
  InvalidMetadata,    // "Invalid metadata: expected Version" (no detail)
  MissingField,       // "Missing required field: {}"
  DownloadFailed,     // "Download failed: {}"
  Zip,                // "Zip error: {}"
  InvalidFileRecord,  // "Invalid file record: {}" (a path or hash that must not reach the disk)
  Cancelled,          // "Installation cancelled"
};

struct InstallerError {
  InstallerErrorKind kind = InstallerErrorKind::Io;
  std::string detail;  // the cause's own text

  std::string text() const;
};

template <class T>
using InstallerResult = tl::expected<T, InstallerError>;

inline tl::unexpected<InstallerError> installer_fail(InstallerErrorKind kind, std::string detail = {}) {
  return tl::unexpected<InstallerError>(InstallerError{kind, std::move(detail)});
}

}  // namespace vornic::launch
