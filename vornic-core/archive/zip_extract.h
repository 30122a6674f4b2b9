#pragma once
// Unpacking a pack archive (ZIP) from disk into a directory, under entry-count and size caps and a
// path rule that keeps every write inside the directory.

#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"
#include "vornic-core/archive/extract_limits.h"

namespace vornic::core {

// Whether an entry goes to disk, given its path below the destination.
using ExtractEntryFilter = std::function<bool(std::string_view relative)>;

// Writes the archive's directories and files under `destination` (created when the first entry
// needs it) and returns the number of files written; directory entries are not counted. Blocking.
// Only names and bytes are taken: every entry that is not a directory becomes a regular file, and
// no time, permission or link is applied. Nothing on disk is followed: a symbolic link already in
// the destination ends the extraction instead of being written through.
// Files are written on writer threads (as many as the machine has cores) while this thread reads
// the archive's headers once; in an archive of plain stored or deflated entries the writers also
// read and inflate the data, others are read here. Files are put in place in archive order, so
// the outcome is that of writing them one by one: of two entries with one name the later wins, and
// a failure leaves the files before it in place and none after it. Only folders that the failing
// file or entries after it needed may remain, empty.
// Stops at the first failure with its message (callers show it unchanged); nothing written before
// is removed. Messages: "打开压缩包失败 {e}", "读取压缩包失败 {e}", "读取压缩包条目失败 {e}",
// "Archive has too many entries: {n} > {max}", the texts of read_pack_path (pack_path.h), which
// reads every entry's name, "创建目录失败: {e}",
// "Archive extracted size overflow", "Archive extracted size exceeds limit: {total} > {max}",
// "创建文件失败: {e}", "解压文件失败: {e}" (a wrong CRC-32 reads "解压文件失败: Invalid checksum").
// `keep`, when given, is asked about every entry with that path ("/" separated, as read); one it
// turns down is neither written nor counted. `made_folders`, when given, gets the path below the
// destination ("/" separated) of every folder the extraction created, also where it then fails;
// folders that stood are not added.
Result<std::uint64_t> extract_zip_safely(const std::filesystem::path& archive_path,
                                         const std::filesystem::path& destination,
                                         const ExtractLimits& limits = kPackExtractLimits,
                                         const ExtractEntryFilter& keep = {},
                                         std::vector<std::string>* made_folders = nullptr);

}  // namespace vornic::core
