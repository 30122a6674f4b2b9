#include "vornic-core/download_error.h"

#include <fmt/format.h>

namespace vornic::core {

std::string DownloadError::text() const {
  return kind == Kind::Io ? fmt::format("IO error: {}", detail) : fmt::format("HTTP request failed: {}", detail);
}

DownloadError to_download_error(const Error& error) {
  return DownloadError{error.kind == ErrorKind::Io ? DownloadError::Kind::Io : DownloadError::Kind::Http,
                       error.message};
}

}  // namespace vornic::core
