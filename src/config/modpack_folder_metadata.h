#pragma once
// ".quenvar-modpack.json" in a group folder: which group the folder belongs to.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/bridge/text_result.h"
#include "vornic-core/json.h"

namespace quenvar {

namespace json = vornic::core::json;

struct ModpackFolderMetadata {
  std::string id;  // read leniently
  std::string name;
  std::string icon;
  std::string folder_name;
  std::optional<std::uint64_t> updated_at;  // Unix seconds
};

void read_record(json::RecordReader& r, ModpackFolderMetadata& out);
nlohmann::ordered_json to_json_value(const ModpackFolderMetadata& m);

// folder / ".quenvar-modpack.json"
std::filesystem::path modpack_metadata_path(const std::filesystem::path& folder);

// The file's record, or none when it is missing, unreadable or invalid.
std::optional<ModpackFolderMetadata> read_modpack_folder_metadata(const std::filesystem::path& folder);

// Creates the folder and rewrites its metadata file whole: trimmed id, name (the folder's name
// when blank) and icon, the folder name and the time now. Errors: "创建整合包目录失败: {e}",
// "序列化整合包元数据失败: {e}", "写入整合包元数据失败: {e}".
TextResult<void> write_modpack_folder_metadata(const std::filesystem::path& folder, std::string_view id,
                                               std::string_view name, std::string_view icon);

}  // namespace quenvar
