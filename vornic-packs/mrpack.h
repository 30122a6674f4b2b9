#pragma once
// Modrinth pack files (".mrpack"): the index, the client's resource files downloaded six at a
// time, the "overrides/" and "client-overrides/" folders and the launch document.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vornic-core/http_client.h"
#include "vornic-core/json.h"
#include "vornic-packs/error.h"
#include "vornic-packs/override_writer.h"
#include "vornic-packs/pack_install.h"
#include "vornic-packs/records.h"

namespace vornic::packs {

struct MrpackIndex {
  std::uint32_t format_version = 0;
  std::string game;
  std::optional<std::string> version_id;
  std::optional<std::string> name;
  std::optional<std::string> summary;
  std::map<std::string, std::string> dependencies;
  std::vector<MrpackFile> files;
};

void read_record(core::json::RecordReader& r, MrpackIndex& out);

// Finds, reads and checks the index ("modrinth.index.json", else the first "*.json" whose lower-
// cased name holds "modrinth" and "index"; entries that cannot be read, encrypted or with a
// damaged local header, are passed over; only the index entry's own data is read). Errors: "打开 .mrpack 失败: {e}", "读取 .mrpack 失败: {e}",
// ".mrpack 缺少 modrinth.index.json", "读取 {name} 失败: {e}", "读取 modrinth.index.json 内容失败: {e}",
// "解析 modrinth.index.json 失败: {e}", "暂不支持 formatVersion={n} 的 .mrpack", "暂不支持 game={g} 的 .mrpack".
Result<MrpackIndex> read_mrpack_index(const std::filesystem::path& pack);

// Whether an archive is a Modrinth pack, whatever its name: it lists "modrinth.index.json"
// (at its root, not a folder). An archive that cannot be opened or read is none: it is left to
// whoever reads it next, with that reader's own error.
bool holds_mrpack_index(const std::filesystem::path& archive);

// The entries the client needs (env.client is not "unsupported" in any letter case), in order.
std::vector<MrpackFile> filter_client_mrpack_files(const std::vector<MrpackFile>& files);

// Installs a pack file already on disk into ctx.instance_dir. `client` should come from
// modrinth_download_client_settings(). Every path in the index and every override entry's name
// is read (core::read_pack_path) before any download starts or any file is written, so a bad path
// ends the install with nothing downloaded or written, in read_pack_path's text; so does one path
// listed twice (compared as read): "modrinth.index.json 中的文件路径重复: {path}". A file listed
// below another file of the pack (a download, an override file) is the writer's to refuse
// (ctx.overrides, told of them all before the first download); an override folder entry in a
// file's way is refused before that. A file that fails to download is a failure record, not an
// error.
Result<PackInstallOutcome> install_mrpack(const std::filesystem::path& pack, PackInstallContext& ctx,
                                          const core::HttpClient& client);

}  // namespace vornic::packs
