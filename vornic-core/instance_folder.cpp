/*
 * Decides which pack-relative paths in an instance folder are the launcher's, which are the
 * player's and kept, and which an install manifest collects. The player check first turns
 * backslashes into slashes and ASCII capitals into lowercase. The launcher checks compare the
 * bytes as given, so they are case-sensitive.
 */
#include "vornic-core/instance_folder.h"

#include <array>
#include <string>

namespace vornic::core {

namespace {

// Matched only below each folder, never the folder itself, and against the lowercased path, so
// every name here must be lowercase.
constexpr std::array<std::string_view, 10> kPreservedFolders = {
    "saves",     "screenshots", "logs",    "crash-reports", "natives", "replay_recordings", "journeymap/data",
    "essential", "backups",     kLaunchCacheFolderName};
// Root files only: the normalised path must equal the name exactly.
constexpr std::array<std::string_view, 8> kPreservedFiles = {
    "servers.dat",    "options.txt", "optionsof.txt", "optionsshaders.txt", "usercache.json", "usernamecache.json",
    "pcl.ini",        kInstallManifestName};

std::string normalised(std::string_view relative) {
  std::string s(relative);
  for (char& c : s) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// `path` lies below the folder `folder` ("folder/..."), the folder itself not counted.
bool is_below(std::string_view path, std::string_view folder) {
  // With folder "saves": "saves/a" is below it, while "saves" and "savesx/a" are not.
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Case-sensitive and unnormalised: a path that starts with "." and contains "quenvar" anywhere, or
// the staging folder and anything below it.
bool collection_skips_as_launchers(std::string_view relative) {
  return (relative.starts_with(".") && relative.find("quenvar") != std::string_view::npos) ||
         relative == kUpdateStagingName || is_below(relative, kUpdateStagingName);
}

}  // namespace

bool is_launcher_state_path(std::string_view relative) {
  std::string_view p = relative;
  while (!p.empty() && (p.front() == '/' || p.front() == '\\')) p.remove_prefix(1);
  while (p.starts_with("./") || p.starts_with(".\\")) p.remove_prefix(2);
  // Leading separators go first, then "./" prefixes, so "/./.quenvar-x/a" yields the first
  // component ".quenvar-x".
  std::string_view first = p.substr(0, p.find_first_of("/\\"));
  return first.starts_with(kLauncherStatePrefix) || first == kUpdateStagingName;
}

bool is_preserved_user_path(std::string_view relative) {
  const std::string n = normalised(relative);
  for (auto folder : kPreservedFolders) {
    if (is_below(n, folder)) return true;
  }
  for (auto name : kPreservedFiles) {
    if (n == name) return true;
  }
  return false;
}

bool manifest_collects(std::string_view relative) {
  return !is_preserved_user_path(relative) && !collection_skips_as_launchers(relative);
}

}  // namespace vornic::core
