#pragma once
// The install manifest (".quenvar-install-manifest.json", core::kInstallManifestName): every pack
// file of the last install or update with its SHA-256, so the next update can tell the player's
// edits from the pack's files. What it collects is the instance folder's rule
// (vornic-core/instance_folder.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/json.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

struct InstalledFileInfo {
  std::string path;    // instance-relative, "/" separated
  std::string sha256;  // lower-case hex
};

struct InstallManifest {
  std::string version;
  std::uint64_t installed_at = 0;
  std::vector<InstalledFileInfo> files;
};

void read_record(core::json::RecordReader& r, InstalledFileInfo& out);
nlohmann::ordered_json to_json_value(const InstalledFileInfo& i);
void read_record(core::json::RecordReader& r, InstallManifest& out);
nlohmann::ordered_json to_json(const InstallManifest& m);

// The SHA-256 of the plain file at `path` in lower-case hex; a link there is refused, never
// followed (core::hash_plain_file). Errors: "打开文件计算 hash 失败: {e}", "读取文件计算 hash 失败: {e}".
Result<std::string> sha256_hex_of_file(const std::filesystem::path& path);

// The old manifest as path -> digest; none when it is missing or unreadable. Every listed path
// is read as a pack's paths are (core::read_pack_path) and an entry it refuses is dropped, so a
// manifest written by a pack can never name a file outside the instance; the manifests written
// here list no other. A path listed twice keeps its last entry.
std::optional<std::map<std::string, std::string>> read_install_manifest(const std::filesystem::path& instance_dir);

// Writes the document pretty-printed. `before_write`, when given, sees the text first; its error
// leaves the file as it was. Errors: "序列化安装清单失败: {e}", "写入安装清单失败: {e}".
Result<void> write_install_manifest(const std::filesystem::path& instance_dir, const InstallManifest& manifest,
                                    const std::function<Result<void>(std::string_view text)>& before_write = {});

// Lists every regular file of the instance the manifest collects (core::manifest_collects) and
// read_install_manifest would read back (a name core::read_pack_path refuses is no pack's), with
// its digest, and writes the manifest. Symbolic links are never followed. Errors:
// "读取目录失败 {directory}: {e}" and the writer's.
Result<std::size_t> record_install_manifest(const std::filesystem::path& instance_dir, const std::string& version,
                                            std::uint64_t now_secs);

// Lists the pack file at the instance-relative `relative` in the instance's manifest at `sha256`,
// the digest of what the path holds for the pack (beneath an enabled DLC, what lies there), as if
// the install had placed it (a repaired pack file), replacing an entry of that path. An instance
// without a readable manifest gets none, and a path the manifest does not collect is never
// listed. Errors: the writer's.
Result<void> list_in_install_manifest(const std::filesystem::path& instance_dir, const std::string& relative,
                                      const std::string& sha256);

// Unix seconds now (0 before 1970).
std::uint64_t unix_time_secs();

}  // namespace vornic::packs
