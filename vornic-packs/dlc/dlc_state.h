#pragma once
// The DLC state kept inside one instance: the ".quenvar/dlc/<id>" folder with its "state.json"
// and the cached "package.zip", and the rule for ids that may name such a folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornic-core/json.h"
#include "vornic-core/json_write.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

struct InstalledDlcFile {
  std::string path;    // relative to the instance directory, "/" between components
  std::string sha256;  // of the content as written, lower-case hex
};

struct InstalledDlcState {
  std::uint32_t format_version = 1;
  std::string dlc_id;
  std::string name;
  std::string version;
  bool enabled = true;
  std::uint64_t installed_at = 0;
  std::optional<std::string> archive_path;
  std::vector<InstalledDlcFile> files;
};

void read_record(core::json::RecordReader& r, InstalledDlcFile& out);
nlohmann::ordered_json to_json_value(const InstalledDlcFile& d);
void read_record(core::json::RecordReader& r, InstalledDlcState& out);
nlohmann::ordered_json to_json(const InstalledDlcState& s);

// The id trimmed of surrounding white space, refused (Unsupported, "DLC ID 无效: {id}", quoting
// at most core::kQuotedBodyLimit bytes of it) when the result is empty, only dots, or holds "/",
// "\", ":", NUL or another control character: it names a folder directly inside the DLC root.
Result<std::string> checked_dlc_id(std::string_view id);

std::filesystem::path dlc_root(const std::filesystem::path& instance_dir);
std::filesystem::path dlc_state_dir(const std::filesystem::path& instance_dir, std::string_view dlc_id);
std::filesystem::path dlc_package_path(const std::filesystem::path& instance_dir, std::string_view dlc_id);

// "读取 DLC 状态失败 {path}: {e}", "解析 DLC 状态失败: {e}".
Result<InstalledDlcState> read_dlc_state(const std::filesystem::path& instance_dir, std::string_view dlc_id);

// Into the folder of the state's dlc_id, replacing "state.json" atomically.
// "创建 DLC 状态目录失败: {e}", then the texts of dlc_state_write_error.
Result<void> write_dlc_state(const std::filesystem::path& instance_dir, const InstalledDlcState& state);

// A state that could not be written: "序列化 DLC 状态失败: {e}" (Format) when it could not be
// serialised, "写入 DLC 状态失败: {e}" (Io) when "state.json" could not be replaced.
Error dlc_state_write_error(const core::json::WriteError& e);

// Every folder of the DLC root that holds a regular "state.json", in folder-name order; none
// when the root is no directory; a link at ".quenvar" or the root is refused ("DLC 数据位置是符号链接，
// 已拒绝操作: {path}"). Takes no lock: a folder or state file that goes away while it
// reads (a removal running) is passed over. "读取 DLC 状态目录失败: {e}", "读取 DLC 状态文件失败 {path}: {e}",
// "解析 DLC 状态文件失败: {e}". `before_read`, when given, sees each state file's path after the
// root was listed and just before the file is read: where a removal can meet the list.
Result<std::vector<InstalledDlcState>> read_local_dlc_states(
    const std::filesystem::path& instance_dir,
    const std::function<void(const std::filesystem::path& state_file)>& before_read = {});

}  // namespace vornic::packs
