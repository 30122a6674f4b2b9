/*
 * Turns a loader profile's library list into download tasks below the libraries folder. It skips
 * entries without url and path texts, paths that would leave the folder, files already present at
 * the listed size and repeated targets.
 */
#include "vornic-launch/installer_libraries.h"

#include <set>

#include <fmt/format.h>

#include "vornic-core/safe_path.h"
#include "vornic-core/sha.h"
#include "vornic-loaders/json_file.h"

namespace vornic::launch {

namespace fs = std::filesystem;
using loaders::json_member;
using nlohmann::ordered_json;

std::vector<LaunchDownloadTask> collect_profile_library_downloads(const ordered_json& libraries,
                                                                  const fs::path& libraries_dir,
                                                                  std::string_view label, const LaunchLog& log) {
  std::vector<LaunchDownloadTask> tasks;
  // A value that is not an array gives an empty list rather than an error.
  if (!libraries.is_array()) return tasks;
  std::set<fs::path> targets;
  for (const ordered_json& lib : libraries) {
    const ordered_json* downloads = json_member(lib, "downloads");
    const ordered_json* artifact = downloads ? json_member(*downloads, "artifact") : nullptr;
    const ordered_json* url = artifact ? json_member(*artifact, "url") : nullptr;
    const ordered_json* path = artifact ? json_member(*artifact, "path") : nullptr;
    if (!url || !url->is_string() || !path || !path->is_string()) continue;
    const std::string& text = path->get_ref<const std::string&>();
    auto relative = vornic::core::safe_relative_path(text);
    if (!relative) {
      log_or_silent(log)(fmt::format("[LAUNCH] 跳过不安全的库路径: {}", text));
      continue;
    }
    LaunchDownloadTask task;
    // Only an unsigned integer counts as a size; a negative or fractional one leaves expected_size
    // empty.
    if (const ordered_json* size = json_member(*artifact, "size"); size && size->is_number_unsigned()) {
      task.expected_size = size->get<std::uint64_t>();
    }
    // A sha1 that is not 40 hex digits is dropped, so the task carries no digest to check.
    if (const ordered_json* sha1 = json_member(*artifact, "sha1");
        sha1 && sha1->is_string() && vornic::core::is_hex_digest(sha1->get_ref<const std::string&>(), 40)) {
      task.sha1 = sha1->get<std::string>();
    }
    task.destination = libraries_dir / *relative;
    // The presence check comes before the duplicate check, so a target already on disk at the
    // right size is never entered in targets.
    if (!file_missing_or_size_differs(task.destination, task.expected_size)) continue;
    if (!targets.insert(task.destination).second) continue;
    task.url = url->get<std::string>();
    // For label "client" and path "net/a/b.jar" the name is "client net/a/b.jar".
    task.name = fmt::format("{} {}", label, text);
    tasks.push_back(std::move(task));
  }
  return tasks;
}

}  // namespace vornic::launch
