#pragma once
// The version installer's error, for the kinds its downloads produce. Each shows as its text:
// "IO error: {}", "HTTP error: {}", "SHA1 verification failed: {hash error}", "Download failed: {}".

#include <string>

#include <tl/expected.hpp>

#include "vornic-core/sha1_check.h"

namespace vornic::launch {

enum class InstallerErrorKind { Io, Http, Sha1Mismatch, DownloadFailed };

struct InstallerError {
  InstallerErrorKind kind = InstallerErrorKind::DownloadFailed;
  std::string detail;      // the cause's own text (Io, Http, DownloadFailed)
  core::HashError hash;    // Sha1Mismatch

  std::string text() const;
};

template <class T>
using InstallResult = tl::expected<T, InstallerError>;

}  // namespace vornic::launch
