#pragma once
// UTF-8 checking and lossy decoding, the one place bytes from outside (file names, archive entry
// names, files read as text) become UTF-8 text. Malformed input follows the Encoding Standard's
// maximal-subpart rule, so the same bytes always show as the same text everywhere.

#include <filesystem>
#include <string>
#include <string_view>

namespace vornic::core {

// Decodes `bytes`, turning each maximal malformed subpart into one U+FFFD and setting `had_error`.
std::string decode_utf8_lossy(std::string_view bytes, bool& had_error);

// `bytes` with each maximal malformed subpart replaced by one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// A path (or a file name) as UTF-8 text: Linux names are bytes, the page and the logs want UTF-8.
std::string path_text(const std::filesystem::path& path);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace vornic::core
