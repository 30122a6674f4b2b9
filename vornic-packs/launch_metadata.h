#pragma once
// The small version document a pack install writes into the instance root (<id>.json) with an
// empty placeholder archive beside it (<id>.jar): it tells the launch which game version, loader
// and loader version to prepare. The loader is detected from the pack's own data.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-packs/error.h"

namespace vornic::packs {

enum class PackLoader { NeoForge, Forge, Fabric, Quilt, Vanilla };

struct LaunchMetadata {
  PackLoader loader = PackLoader::Vanilla;
  std::string loader_version;     // empty for vanilla
  std::string minecraft_version;

  std::string id() const;
  std::string document_text() const;  // two-space JSON, keys in byte order, no final line break
};

struct CurseForgeModLoader {
  std::string id;
  bool primary = false;
};

struct CurseForgeMinecraft {
  std::string version;
  std::vector<CurseForgeModLoader> mod_loaders;
};

// What a writer put on disk, relative to the instance directory.
struct WrittenLaunchMetadata {
  std::string game_version;  // as the pack writes it
  std::string document;      // "<id>.json"
  std::string placeholder;   // "<id>.jar"
};

// The 22 bytes of an empty ZIP archive: an end-of-central-directory record alone.
std::string_view placeholder_jar_bytes();

// Creates the empty archive at `path` unless anything exists there already (kept untouched).
// Errors: "创建版本目录失败: {e}", "创建启动占位 JAR 失败: {e}", "写入启动占位 JAR 失败: {e}".
Result<void> ensure_placeholder_jar(const std::filesystem::path& path);

// Detection from a Modrinth index's dependencies; fails with ".mrpack dependencies 缺少 minecraft 版本".
Result<LaunchMetadata> detect_mrpack_loader(const std::map<std::string, std::string>& dependencies);
// Detection from a CurseForge manifest; fails with "CurseForge manifest 缺少 Minecraft 版本".
Result<LaunchMetadata> detect_curseforge_loader(const CurseForgeMinecraft& minecraft);

// Refuses a document id that is not one plain file name (empty, starting with ".", holding
// "/", "\", ":" or a control character, or longer than 250 bytes).
Result<void> check_document_id(std::string_view id);

// Writes <id>.json (replacing it) and ensures <id>.jar. Other generated documents in the instance
// root are removed first, with their placeholder JARs when those are still the 22-byte
// placeholder, so an updated pack never launches its old loader from the root.
// Errors as the two writers below word them, and those of ensure_placeholder_jar.
Result<WrittenLaunchMetadata> write_mrpack_launch_metadata(
    const std::filesystem::path& instance_dir, const std::map<std::string, std::string>& dependencies);
Result<WrittenLaunchMetadata> write_curseforge_launch_metadata(const std::filesystem::path& instance_dir,
                                                               const CurseForgeMinecraft& minecraft);

}  // namespace vornic::packs
