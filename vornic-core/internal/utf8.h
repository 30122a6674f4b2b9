#pragma once
// UTF-8 decoding as the Encoding Standard defines it, shared by the name decoders.

#include <string>
#include <string_view>

namespace vornic::core::internal {

// Decodes `bytes`, turning each maximal malformed subpart into one U+FFFD and setting `had_error`.
std::string decode_utf8_lossy(std::string_view bytes, bool& had_error);

bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace vornic::core::internal
