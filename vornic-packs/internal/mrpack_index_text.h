#pragma once
// Finding a Modrinth pack's index entry and reading its text. Only this library includes it.

#include <filesystem>
#include <string>

#include "vornic-packs/error.h"
#include "vornic-packs/internal/pack_archive.h"

namespace vornic::packs::internal {

// The pack archive through the general reader: "打开 .mrpack 失败: {e}", "读取 .mrpack 失败: {e}".
Result<PackArchive> open_mrpack(const std::filesystem::path& pack);

// The text of the entry named "modrinth.index.json", else of the first entry, in archive order,
// whose lower-cased name ends in ".json" and holds "modrinth" and "index" (backslashes read as
// "/"). An entry that cannot be read (encrypted, or its local header damaged) is passed over, so
// that the next one is found: the entries are found through the central directory, and only the
// chosen one is read. Archives that directory reading leaves to the general reader (see
// core::ZipDirectory) are walked by it, which cannot pass a damaged local header.
// Errors: those of open_mrpack, ".mrpack 缺少 modrinth.index.json", "读取 {name} 失败: {e}"
// (also when the only look-alike was passed over as damaged), "读取 modrinth.index.json 内容失败: {e}".
Result<std::string> read_mrpack_index_text(const std::filesystem::path& pack);

// Whether the archive lists an entry named "modrinth.index.json" (not a folder), found the same
// way: through the central directory, else by the general reader's walk. Errors: those of
// open_mrpack.
Result<bool> lists_mrpack_index(const std::filesystem::path& pack);

}  // namespace vornic::packs::internal
