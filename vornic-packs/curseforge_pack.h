#pragma once
// CurseForge pack archives: "manifest.json" names the game version, the loader and the pack's
// files by project and file id; each file is resolved through the web API, placed in the folder
// of its project's class, downloaded six at a time; the overrides folder of the archive is
// written into the instance and the launch document is generated.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/http_client.h"
#include "vornic-core/json.h"
#include "vornic-packs/curseforge_api.h"
#include "vornic-packs/error.h"
#include "vornic-packs/launch_metadata.h"
#include "vornic-packs/pack_install.h"

namespace vornic::packs {

struct CurseForgeManifestFile {
  std::uint32_t project_id = 0;  // "projectID", "projectId" or "project_id"
  std::uint32_t file_id = 0;     // "fileID", "fileId" or "file_id"
  bool required = true;
};

struct CurseForgeManifest {
  CurseForgeMinecraft minecraft;
  std::vector<CurseForgeManifestFile> files;
  std::optional<std::string> overrides;
  std::optional<std::string> version;
};

core::json::DecodeResult decode_value(const core::json::Value& v, CurseForgeManifestFile& out);
void read_record(core::json::RecordReader& r, CurseForgeModLoader& out);
void read_record(core::json::RecordReader& r, CurseForgeMinecraft& out);
void read_record(core::json::RecordReader& r, CurseForgeManifest& out);

// None when the directory's "manifest.json" is not a regular file or not a CurseForge manifest
// ("manifestType" "minecraftModpack" in any case, or both "minecraft" and "files").
// Errors: "读取 CurseForge manifest.json 失败: {e}", "解析 manifest.json 失败: {e}",
// "解析 CurseForge manifest.json 失败: {e}".
Result<std::optional<CurseForgeManifest>> read_curseforge_manifest(const std::filesystem::path& dir);
// The same for a manifest text already read.
Result<std::optional<CurseForgeManifest>> parse_curseforge_manifest(std::string_view text);

// The prefix ("overrides/") under which the archive holds the manifest's overrides folder; none
// when the folder's name is not a safe relative path or names launcher state.
std::optional<std::string> curseforge_overrides_prefix(const CurseForgeManifest& manifest);

// The folder of a file: class 6 "mods", 12 "resourcepacks", 17 "saves", 6552 "shaderpacks";
// otherwise by extension, "jar" (any case) "mods", anything else "resourcepacks".
std::string curseforge_folder(std::optional<std::uint32_t> class_id, std::string_view file_name);

// Installs the manifest's required files into ctx.instance_dir, each in its class's folder under
// its own name; a name already taken there (letter case ignored) gets the file id in front, and
// every name is cut to the folder's name limit keeping its extension. Overrides are read from
// `archive` (the pack archive the manifest came from) under the manifest's overrides folder and
// written through ctx.overrides; the copy of that folder which extracting the archive left in
// the instance is then removed where this run's extraction or merge placed it
// (OverrideWriter::placed_by_run), except files the overrides themselves put there, with the
// folders of it the extraction made (ctx.extracted_folders) that this leaves empty; never through
// a link. `api` carries the key; `download_client` (curseforge_download_client_settings()) carries
// none.
Result<PackInstallOutcome> install_curseforge_pack_files(PackInstallContext& ctx, const CurseForgeManifest& manifest,
                                                         const std::filesystem::path& archive,
                                                         const CurseForgeApi& api,
                                                         const core::HttpClient& download_client);

}  // namespace vornic::packs
