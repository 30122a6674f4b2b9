#pragma once
// The version installer's error, each kind shown as its text: "IO error: {}", "HTTP error: {}",
// "SHA1 verification failed: {hash error}", "Query error: {query error}", "Loader not supported:
// {}", "Invalid metadata: expected Version", "Missing required field: {}", "Download failed: {}",
// "Zip error: {}", "Invalid file record: {}", "Installation cancelled".

#include <string>
#include <tl/expected.hpp>
#include <utility>


namespace vornic::launch {

enum class InstallerErrorKind {
  Io,
  Http,
  Sha1Mismatch,
  Query,  // detail: the query error's whole text
  UnsupportedLoader,
  InvalidMetadata,  // no detail
  MissingField,
  DownloadFailed,
  Zip,
  InvalidFileRecord,  // a path or hash from a document that must not reach the disk
  Cancelled,          // the caller's stop request ended the run; no detail
};

// A downloaded file whose SHA-1 is not the published one: "SHA1 mismatch: expected {expected}, got {got}".
struct HashError {
  std::string expected;
  std::string got;  // the computed lower-case digest

  std::string text() const;
};

struct InstallerError {
  InstallerErrorKind kind = InstallerErrorKind::DownloadFailed;
  std::string detail;    // the cause's own text (every kind but Sha1Mismatch)
  HashError hash;        // Sha1Mismatch

  std::string text() const;
};

template <class T>
using InstallResult = tl::expected<T, InstallerError>;

inline tl::unexpected<InstallerError> installer_fail(InstallerErrorKind kind, std::string detail = {}) {
  return tl::unexpected<InstallerError>(InstallerError{kind, std::move(detail), {}});
}

}  // namespace vornic::launch
