#pragma once
// A DLC package: a ZIP with "metadata.json" at its root and the content under ".minecraft/",
// copied to the same places in the instance.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-core/json.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

class DlcJournal;

struct DlcMetadataTargets {
  std::vector<std::string> minecraft;
  std::vector<std::string> loaders;  // read, not checked
  std::vector<std::string> modpack_ids;
};

struct DlcMetadata {
  std::uint32_t format_version = 0;
  std::string id;
  std::string name;
  std::string version;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::string> homepage;
  std::optional<std::string> entry_root;
  std::vector<std::string> removed_files;
  std::optional<DlcMetadataTargets> targets;
};

void read_record(core::json::RecordReader& r, DlcMetadataTargets& out);
void read_record(core::json::RecordReader& r, DlcMetadata& out);

struct DlcPackageEntry {
  std::string path;        // relative to the instance directory, "/" between components
  std::string entry_name;  // decoded, "/" for "\"
  std::string sha256;
  std::size_t position = 0;  // index of the entry in the archive
};

// A metadata document is a few hundred bytes; a larger one than this is not read.
inline constexpr std::size_t kMaxDlcMetadataBytes = 16 * 1024 * 1024;

// "打开 DLC 压缩包失败: {e}", "读取 DLC 压缩包失败: {e}", "DLC 包缺少 metadata.json",
// "读取 metadata.json 失败: {e}" ("metadata.json is larger than {n} bytes" past
// kMaxDlcMetadataBytes), "解析 metadata.json 失败: {e}".
Result<DlcMetadata> read_dlc_metadata(const std::filesystem::path& package);

// Blank fields, another id (the package's trimmed against `checked_id`, as checked_dlc_id gave
// it; the text names `requested_id` as the request gave it) or targets that exclude the instance.
// "metadata.json 缺少必填字段 id/name/version", "DLC ID 不匹配：期望 {dlcId}，实际 {id}",
// "该 DLC 与当前实例不兼容".
Result<void> check_dlc_metadata(const DlcMetadata& metadata, std::string_view checked_id,
                                std::string_view requested_id, const DlcInstance& instance);

// Every file below ".minecraft/" with its digest, in archive order, its name read as every route
// reads a pack's (core::read_pack_path_below); a path named twice once, as its last entry (the
// one a copy leaves in place). Folder entries are passed over whatever their names. Refuses the
// file names that reading refuses (its texts), launcher state paths, link entries anywhere in the
// package ("DLC 包含不支持的链接条目: {entry}") and a file below another of its files ("创建 DLC
// 目标目录失败: {file} 挡在 {path} 的路径上: 它是 DLC 的文件", paths quoted); "读取 DLC 条目失败: {e}",
// "读取 DLC 文件失败: {e}", "DLC 包缺少 .minecraft/ 目录".
Result<std::vector<DlcPackageEntry>> list_dlc_package_files(const std::filesystem::path& package);

// The listing of the cached package of the installed DLC `dlc_id`, for a step that shows its
// content again, or why it cannot be read, naming the package: "无法读取 DLC {id} 的缓存包 {path}: {e}".
tl::expected<std::vector<DlcPackageEntry>, std::string> list_installed_dlc_package(
    const std::filesystem::path& instance_dir, const std::string& dlc_id);

// Copies the listed entries into the instance, each through a temporary name, never following a
// symbolic link on disk; `before_write` is asked first for each (its failure stops the copy), and
// the write of each entry is noted in `journal` first. A failure leaves the undoing to the journal.
// A folder, a special file or a symbolic link at an entry's place, or anything but a folder on its
// way, fails before anything is written: "创建 DLC 目标文件失败: {path} 处是目录，DLC 的文件不会替换它",
// "创建 DLC 目标文件失败: {path} 处是特殊文件（管道、套接字或设备），DLC 的文件不会替换它",
// "创建 DLC 目标目录失败: {file} 挡在 {path} 的路径上: 它不是目录" (paths quoted), "创建 DLC 目标目录失败:
// refusing to write through a symbolic link: {link}", "创建 DLC 目标文件失败 {target}: refusing to write
// through a symbolic link" (full paths). "读取 DLC 文件 {entry_name} 失败: {e}", "创建 DLC 目标目录失败: {e}",
// "创建 DLC 目标文件失败 {path}: {e}", "写入 DLC 文件失败: {entry_name}: {e}", and the texts of
// `before_write` and the journal.
Result<std::uint64_t> extract_dlc_files(const std::filesystem::path& package, const std::filesystem::path& instance_dir,
                                        const std::vector<DlcPackageEntry>& entries,
                                        const std::function<Result<void>(const DlcPackageEntry&)>& before_write,
                                        DlcJournal& journal);

// Writes the content of the listed `entry` of `package` to `target` through a temporary name
// (never through a link at `target`); the failure's text, or nothing.
std::optional<std::string> copy_dlc_entry(const std::filesystem::path& package, const DlcPackageEntry& entry,
                                          const std::filesystem::path& target, const std::function<int()>& write_error);

// Copies the plain file `from` (never followed if a link) to `to` through a temporary name; the
// failure's text, or nothing.
std::optional<std::string> copy_plain_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                           const std::function<int()>& write_error);

}  // namespace vornic::packs
