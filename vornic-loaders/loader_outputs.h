#pragma once
// Where the NeoForge and Forge installers leave their results in the game root, and the two
// operations that turn those results into the instance's own version files ("{name}.json" and
// "{name}.jar" in the game root). Blocking file work.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vornic-loaders/error.h"
#include "vornic-loaders/local_launch_config.h"

namespace vornic::loaders {

namespace loader_paths {
namespace fs = std::filesystem;

// "versions/neoforge-{v}/neoforge-{v}.jar" and ".json"
fs::path neoforge_version_jar_path(const fs::path& game_root, std::string_view v);
fs::path neoforge_version_json_path(const fs::path& game_root, std::string_view v);
// "libraries/net/neoforged/neoforge/{v}/neoforge-{v}-client.jar"
fs::path neoforge_client_jar_path(const fs::path& game_root, std::string_view v);

// "{mc}-forge-{v}", its folder under "versions", and "{id}.json" in it.
std::string forge_version_id(std::string_view mc, std::string_view v);
fs::path forge_version_dir(const fs::path& game_root, std::string_view mc, std::string_view v);
fs::path forge_version_json_path(const fs::path& game_root, std::string_view mc, std::string_view v);
// ".forge/forge-{mc}-{v}-installer.jar"
fs::path forge_installer_path(const fs::path& game_root, std::string_view mc, std::string_view v);

// The instance's own files.
fs::path instance_json_path(const LocalLaunchConfig& ctx);
fs::path instance_jar_path(const LocalLaunchConfig& ctx);
}  // namespace loader_paths

// The refresh rule of the instance files: `target` becomes a copy of `source` when either size
// cannot be read or they differ; contents are not compared. The error is the system's text.
Result<void> refresh_copy(const std::filesystem::path& source, const std::filesystem::path& target);

// Version name, game version and loader version become file and folder names here; each must be
// one plain name (no separator, NUL, "." or ".."). Failure: "版本名称不安全: {text}".
Result<void> check_launch_names(const LocalLaunchConfig& ctx);

// Marks a document an installer wrote, once copied onto the instance's document, as the
// launcher's own ("id" = the version name, "launcherGenerated" true, "launcherLoader" = `loader`,
// "launcherLoaderVersion", "launcherMinecraftVersion"; other keys kept): a pack update then
// replaces it like the launch metadata it stands for, instead of the copy outranking the new
// version's document. `label` names the loader in the error texts ("读取 {label} 版本元数据失败: {e}",
// "解析 …", "序列化 …", "写回 …").
Result<void> mark_as_launcher_document(const std::filesystem::path& path, const LocalLaunchConfig& ctx,
                                       std::string_view loader, std::string_view label);
// The same over `doc`, the document at `path` as already read.
Result<void> mark_as_launcher_document(const std::filesystem::path& path, nlohmann::ordered_json doc,
                                       const LocalLaunchConfig& ctx, std::string_view loader, std::string_view label);

// Builds NeoForge's main version JAR when it is missing and both the client and the universal
// JAR exist (client entries first, then universal ones with names not yet written; compressed
// data copied as it is), writing it under a temporary name that becomes the final name only when
// the archive is complete. Then copies the usable JAR and the standard version document onto the
// instance's files (a copy only when the sizes differ or a side is missing) and points the
// document's JVM arguments at "${version_name}", marked as the launcher's own as above.
Result<void> build_neoforge_main_jar(const LocalLaunchConfig& ctx);

// Copies the Forge version document onto "{name}.json", marks it as the launcher's own ("id",
// "launcherGenerated", "launcherLoader", "launcherLoaderVersion", "launcherMinecraftVersion"),
// and provides "{name}.jar": a copy of the Forge version JAR, or an empty placeholder archive.
Result<void> sync_forge_version(const LocalLaunchConfig& ctx);

}  // namespace vornic::loaders
