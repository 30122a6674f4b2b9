#pragma once
// ".quenvar-download-failures.json": the pack files of an instance that failed to download,
// kept until the player repairs them, the check a repaired file must pass and the place it goes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/json.h"
#include "vornic-packs/error.h"
#include "vornic-packs/records.h"

namespace vornic::packs {

inline constexpr std::string_view kFailureRecordName = ".quenvar-download-failures.json";

struct DownloadFailureMarker {
  std::uint8_t version = 1;
  std::string modpack_id;
  std::string instance_name;
  std::string version_id;
  std::uint64_t created_at = 0;
  std::vector<DownloadFailureRecord> failures;
};

void read_record(core::json::RecordReader& r, DownloadFailureMarker& out);
nlohmann::ordered_json to_json(const DownloadFailureMarker& m);

std::filesystem::path failure_record_path(const std::filesystem::path& instance_dir);

// Errors: "创建实例目录失败: {e}", "序列化失败文件记录失败: {e}", "写入失败文件记录失败: {e}".
Result<std::filesystem::path> write_failure_record(const std::filesystem::path& instance_dir,
                                                   const DownloadFailureMarker& marker);
// Nothing there is no error. Error: "删除失败文件记录失败: {e}".
Result<void> delete_failure_record(const std::filesystem::path& instance_dir);
// None when the path is not a regular file. Errors: "读取失败文件记录失败: {e}", "解析失败文件记录失败: {e}".
Result<std::optional<DownloadFailureMarker>> read_failure_record(const std::filesystem::path& instance_dir);

// Size first, then "sha512" when not blank, else "sha1". Errors: "读取补齐文件信息失败: {e}",
// "文件大小不匹配，期望 {expected} 字节，实际 {actual} 字节", the digest readers' texts,
// "SHA512 校验失败，选择的文件不是缺失文件" (and "SHA1 ..." for a record with only a SHA-1).
Result<void> check_repair_file(const std::filesystem::path& file, const DownloadFailureRecord& record);

// Makes the folders of a repaired file's place, `relative` below `instance_dir`, one at a time,
// never passing through a link. A symbolic link on the way or at the place itself is the
// player's (a folder kept elsewhere, a file shared with another instance): the repair neither
// writes through it nor replaces it, and fails naming it before anything is made
// ("{link} 是链接: 补齐文件不会写入链接所指的位置，也不会替换链接", the link instance-relative and
// quoted). A folder that cannot be made: `folder_text` followed by the system's text. An empty
// folder at the place is removed; one that holds anything stays, and the repair fails with
// "{relative} 处是目录，其中有文件: 补齐文件不会替换它" (quoted). A special file there (a pipe, a
// socket, a device) is refused unopened, as every download refuses one (internal/no_follow_walk.h).
Result<void> prepare_repair_place(const std::filesystem::path& instance_dir, const std::filesystem::path& relative,
                                  std::string_view folder_text);

}  // namespace vornic::packs
