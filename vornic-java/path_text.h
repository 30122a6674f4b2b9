#pragma once
// Paths shown as text in the Java list and its logs. The rule itself lives in vornic-core/utf8.h,
// so a path reads the same here as in the configuration.

#include <filesystem>
#include <string>

#include "vornic-core/utf8.h"

namespace vornic::java {

using core::is_valid_utf8;
using core::lossy_utf8;

// The path's text as UTF-8, malformed sequences replaced by U+FFFD.
inline std::string display_path(const std::filesystem::path& path) { return core::path_text(path); }

}  // namespace vornic::java
