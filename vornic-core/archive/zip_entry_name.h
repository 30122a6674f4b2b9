#pragma once
// Text of a ZIP entry name from the bytes the archive stores.

#include <string>
#include <string_view>

namespace vornic::core {

// Bytes that are valid UTF-8 come back unchanged (a leading byte-order mark stays). Otherwise the
// first decoding without a malformed sequence wins: GBK, then windows-1252 (which only a name that
// starts with a UTF-16 byte-order mark can fail), else UTF-8 with U+FFFD for each malformed sequence.
// Both GBK and windows-1252 honour a leading byte-order mark (EF BB BF, FF FE, FE FF) as the encoding
// to use instead, and drop it. Never fails.
std::string decode_zip_entry_name(std::string_view raw);

}  // namespace vornic::core
