#pragma once
// Answers of the outside services in their documented shapes, shared by every test that serves
// them: every field the real service sends on its usual path, with the values a test cares
// about filled in. tests/fixtures/SOURCES.md says where each shape comes from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vornic::fakes {

// Lower-case hexadecimal digests of `bytes`.
std::string sha1_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string sha512_hex(std::string_view bytes);
std::string md5_hex(std::string_view bytes);

// One File of the CurseForge Core API.
struct CurseForgeFile {
  std::uint32_t id = 0;
  std::uint32_t mod_id = 0;
  std::string file_name;
  std::string bytes;  // the file's content: fileLength and the sha1/md5 hashes describe it
  // The address the API gives; nullopt sends null, as for a file whose author keeps it off
  // third-party launchers (the reader then builds the CDN address itself).
  std::optional<std::string> download_url;
  std::string game_version = "1.20.1";
  std::string loader = "Forge";  // the loader's name in gameVersions
};

// The File object with every field of its usual answer.
nlohmann::json curseforge_file(const CurseForgeFile& file);
// A Mod object with every field of its usual answer.
nlohmann::json curseforge_mod(std::uint32_t id, std::string_view name, std::string_view slug,
                              std::uint32_t class_id, std::uint32_t main_file_id);
// {"data": value}, as every answer of the API is wrapped.
std::string curseforge_data(const nlohmann::json& value);

// One DLC of the launcher's own web API list, with every documented key: id, name,
// description, author, icon, and the version under latest_version and as the first of versions
// (version, download_url, sha256).
struct LauncherDlc {
  std::string id;
  std::string name;
  std::string version;
  std::string download_url;
  std::string sha256;  // of the package
};
nlohmann::json launcher_dlc(const LauncherDlc& dlc);
// The list answer: {"dlcs": [...]}.
std::string launcher_dlc_list(const std::vector<LauncherDlc>& dlcs);

}  // namespace vornic::fakes
