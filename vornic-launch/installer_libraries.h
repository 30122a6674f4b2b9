#pragma once
// The libraries a loader installer's profile lists, to be fetched before the installer runs so
// that it finds them where it reads them: "{game root}/libraries/{path}".

#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornic-launch/predownload.h"

namespace vornic::launch {

// One task per element of the profile's "libraries" whose "downloads" / "artifact" gives "url"
// and "path" texts and whose file below `libraries_dir` is missing or has another size than
// "size"; its "sha1" is checked when it is 40 hex digits. The target is always below
// `libraries_dir`, also when another launcher's folder holds the file (the download then copies
// it from there). A path that would leave `libraries_dir` is skipped. The first task for a
// target wins. Task names are "{label} {path}". Skipped paths are reported to `log`.
std::vector<LaunchDownloadTask> collect_profile_library_downloads(const nlohmann::ordered_json& libraries,
                                                                  const std::filesystem::path& libraries_dir,
                                                                  std::string_view label, const LaunchLog& log);

}  // namespace vornic::launch
