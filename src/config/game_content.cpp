/*
 * Inspects directory contents to recognise instance folders and to judge whether a download
 * finished. check_instance_files first accepts a launchable version document, found directly or
 * one sub-folder down. Without one, it falls back to recursive JAR searches. Each of its two
 * warning texts is recognised again by is_instance_files_warning, so callers can tell these
 * warnings from other errors. Failed stats, listings and status checks count as absent.
 */
#include "src/config/game_content.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "src/config/internal/fs.h"
#include "src/config/internal/text.h"
#include "vornic-core/text.h"
#include "vornic-launch/launch/version_document_probe.h"

namespace quenvar {

namespace fs = std::filesystem;
using config_internal::is_dir;
using config_internal::is_file;

namespace {

constexpr std::string_view kNothingDownloaded = "缺少 libraries 和 versions 文件，可能下载未完成";
constexpr std::string_view kNoLibraries = "缺少 libraries 中的 JAR 文件，下载可能中断";

bool has_jar_extension(const fs::path& name) {
  const std::string& n = name.native();
  std::size_t dot = n.rfind('.');
  // A leading dot marks a hidden name with no extension, and ".." has none, so both are rejected;
  // "a.JAR" passes.
  if (dot == std::string::npos || dot == 0 || n == "..") return false;
  std::string_view ext = std::string_view(n).substr(dot + 1);
  // An extension that is not valid UTF-8 never counts, even when its bytes would otherwise match
  // after lowering.
  return config_internal::is_valid_utf8(ext) && vornic::core::ascii_lower(ext) == "jar";
}

using Visited = std::set<std::pair<dev_t, ino_t>>;

bool search_jar(const fs::path& dir, Visited& visited) {
  struct stat st {};
  // stat follows links, so a directory reached twice, for example through a link cycle, yields the
  // same device and inode pair and is not walked again.
  if (::stat(dir.c_str(), &st) != 0) return false;
  if (!visited.insert({st.st_dev, st.st_ino}).second) return false;
  // The listing is sorted, so the search order is fixed, and the walk stops at the first JAR
  // found.
  for (const fs::directory_entry& entry : config_internal::list_dir_sorted(dir)) {
    std::error_code ec;
    if (entry.is_directory(ec)) {
      if (search_jar(entry.path(), visited)) return true;
    } else if (has_jar_extension(entry.path().filename())) {
      return true;
    }
  }
  return false;
}

// A version document the launch can resolve, in the folder or in one of its sub-folders (the
// game roots the launch looks at).
bool holds_launch_document(const fs::path& dir) {
  if (vornic::launch::has_launchable_version_json(dir)) return true;
  for (const fs::directory_entry& entry : config_internal::list_dir_sorted(dir)) {
    std::error_code ec;
    // Only one level of sub-folders is checked, and ".launch-root" is never counted as a game
    // root.
    if (entry.path().filename() == ".launch-root" || !entry.is_directory(ec)) continue;
    if (vornic::launch::has_launchable_version_json(entry.path())) return true;
  }
  return false;
}

}  // namespace

bool is_instance_files_warning(std::string_view text) {
  return text == kNothingDownloaded || text == kNoLibraries;
}

bool dir_is_non_empty(const fs::path& path) {
  if (!is_dir(path)) return false;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  // A folder that cannot be opened counts as empty.
  return !ec && it != fs::directory_iterator();
}

bool dir_has_game_content(const fs::path& path) {
  for (const char* file : {"manifest.json", "modrinth.index.json"}) {
    if (is_file(path / file)) return true;
  }
  for (const char* dir : {"libraries", "versions", "mods", "overrides", "config"}) {
    if (is_dir(path / dir)) return true;
  }
  return false;
}

bool dir_contains_jar(const fs::path& path) {
  if (!is_dir(path)) return false;
  Visited visited;
  return search_jar(path, visited);
}

std::optional<std::string> check_instance_files(const fs::path& dir) {
  // What the launch can start is complete: it fetches the libraries and the client itself.
  if (holds_launch_document(dir)) return std::nullopt;
  bool libraries = dir_contains_jar(dir / "libraries");
  bool versions = dir_contains_jar(dir / "versions");
  // The whole-folder search also covers "libraries". With no JAR anywhere, the first warning is
  // returned. With JARs only outside "libraries", the second warning is returned.
  bool any = versions || dir_contains_jar(dir);
  if (!any) return std::string(kNothingDownloaded);
  if (!libraries) return std::string(kNoLibraries);
  return std::nullopt;
}

}  // namespace quenvar
