#include "src/config/modpack_folder_metadata.h"

#include <system_error>

#include "platform/clock.h"
#include "src/config/internal/fs.h"
#include "src/config/internal/text.h"
#include "src/config/lenient_id.h"
#include "vornic-core/json_fields.h"

namespace quenvar {

namespace fs = std::filesystem;
using config_internal::trim;

using json::Presence;

template <class F, json::FieldsOf<ModpackFolderMetadata> M>
void fields(F& f, M& m) {
  f("id", lenient_id(m.id), Presence::Required);
  f("name", m.name, Presence::Required);
  f("icon", m.icon, Presence::Optional);
  f("folder_name", m.folder_name, Presence::Optional);
  f("updated_at", m.updated_at, Presence::Optional);
}

void read_record(json::RecordReader& r, ModpackFolderMetadata& out) {
  json::read_fields(r, "ModpackFolderMetadata", out);
}

nlohmann::ordered_json to_json_value(const ModpackFolderMetadata& m) { return json::write_fields(m); }

fs::path modpack_metadata_path(const fs::path& folder) { return folder / ".quenvar-modpack.json"; }

std::optional<ModpackFolderMetadata> read_modpack_folder_metadata(const fs::path& folder) {
  auto text = config_internal::read_file(modpack_metadata_path(folder));
  if (!text) return std::nullopt;
  auto record = json::decode_text<ModpackFolderMetadata>(*text);
  if (!record) return std::nullopt;
  return std::move(*record);
}

TextResult<void> write_modpack_folder_metadata(const fs::path& folder, std::string_view id,
                                               std::string_view name, std::string_view icon) {
  if (config_internal::has_nul(folder)) return text_error("创建整合包目录失败: path contains a NUL character");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return text_error("创建整合包目录失败: " + ec.message());
  std::string folder_name = config_internal::path_text(folder.filename());
  ModpackFolderMetadata m{
      .id = std::string(trim(id)),
      .name = std::string(trim(name)),
      .icon = std::string(trim(icon)),
      .folder_name = folder_name,
      .updated_at = vornic::platform::unix_time_secs(),
  };
  if (m.name.empty()) m.name = folder_name;
  return config_internal::write_json_atomic(modpack_metadata_path(folder), to_json_value(m), 0644,
                                            {"序列化整合包元数据失败: ", "写入整合包元数据失败: "});
}

}  // namespace quenvar
