#pragma once
// The text and file rules the configuration shares with the other launchers' readers
// (src/other_launchers), which build in its target: reading a document whole, UTF-8 validity,
// Unicode trimming, and the configuration's log lines. The rules themselves live in internal/.

#include "src/config/internal/fs.h"
#include "src/config/internal/log.h"
#include "src/config/internal/text.h"

namespace quenvar::config_text {

using config_internal::is_dir;
using config_internal::is_file;
using config_internal::is_valid_utf8;
using config_internal::log_line;
using config_internal::log_quoted;
using config_internal::path_text;
using config_internal::read_file;
using config_internal::trim;

}  // namespace quenvar::config_text
