#pragma once
// Paths shown as text: Linux names are bytes, the page and the logs want UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace vornic::java {

bool is_valid_utf8(std::string_view text);

// `text` with every malformed UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// The path's text as UTF-8, malformed sequences replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace vornic::java
