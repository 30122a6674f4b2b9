#include "vornic-launch/installer_error.h"

#include <fmt/format.h>

namespace vornic::launch {

std::string InstallerError::text() const {
  switch (kind) {
    case InstallerErrorKind::Io: return fmt::format("IO error: {}", detail);
    case InstallerErrorKind::Http: return fmt::format("HTTP error: {}", detail);
    case InstallerErrorKind::Sha1Mismatch: return fmt::format("SHA1 verification failed: {}", hash.text());
    case InstallerErrorKind::DownloadFailed: return fmt::format("Download failed: {}", detail);
  }
  return detail;
}

}  // namespace vornic::launch
