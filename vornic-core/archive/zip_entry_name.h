#pragma once
// Text of a ZIP entry name from the bytes the archive stores.

#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"

namespace vornic::core {

// Bytes that are valid UTF-8 come back unchanged (a leading byte-order mark stays). Otherwise the
// first decoding without a malformed sequence wins: GBK, then windows-1252 (which only a name that
// starts with a UTF-16 byte-order mark can fail), else UTF-8 with U+FFFD for each malformed sequence.
// Both GBK and windows-1252 honour a leading byte-order mark (EF BB BF, FF FE, FE FF) as the encoding
// to use instead, and drop it. Never fails.
std::string decode_zip_entry_name(std::string_view raw);

// The folders and name below the destination that an entry of this decoded name is extracted to,
// "/" and "\\" both separating: a name that stays inside however it is read has its inner ".."
// resolved ("x/../mods/a" is mods/a) and its empty and "." parts dropped; any other name is read
// as safe_relative_path reads it, and fails with its text. Whatever lists an archive's files
// before extracting it reads the names this way, so it sees what the extraction will place.
Result<std::vector<std::string>> zip_entry_components(std::string_view name);

// Whether an entry of this decoded name is a folder entry: it ends with a separator.
bool is_zip_folder_name(std::string_view name);

}  // namespace vornic::core
