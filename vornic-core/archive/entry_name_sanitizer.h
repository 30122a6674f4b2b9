#pragma once
// Cleaning one piece (between separators) of an archive entry name into a file name that is
// harmless on every file system the launcher's folders may be copied to.

#include <string>
#include <string_view>

namespace vornic::core {

// Applied in order, each rule removing what it matches: the characters / ? < > \ : * | and double
// quote; control characters U+0000-U+001F and U+0080-U+009F; a piece of dots only; reserved device
// names (con, prn, aux, nul, com0-9, lpt0-9 in any ASCII case, alone or before a dot); trailing dots
// and blanks; then a cut to at most 255 bytes on a character boundary. `piece` is UTF-8.
std::string sanitize_entry_name_piece(std::string_view piece);

}  // namespace vornic::core
