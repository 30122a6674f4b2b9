#pragma once
// The single-file transfer error of the game-launching code (loader installer fetches, Java
// runtime downloads): "HTTP request failed: {}" or "IO error: {}".

#include <string>

#include "vornic-core/error.h"

namespace vornic::core {

struct DownloadError {
  enum class Kind { Http, Io };
  Kind kind = Kind::Http;
  std::string detail;

  std::string text() const;
};

// File errors become Io; everything else (sending, status, body, checks) becomes Http.
DownloadError to_download_error(const Error& error);

}  // namespace vornic::core
