#pragma once
// Making a launch's files present, at most 8 at a time: a file already there with the expected
// size is left alone; otherwise another launcher's copy, then a sibling instance's, then the
// download. Progress lines go to the launch log ("[LAUNCH] ...").

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "vornic-launch/error.h"
#include "vornic-launch/launch_download.h"

namespace vornic::launch {

inline constexpr std::size_t kPredownloadConcurrency = 8;

// One file a launch needs (built from a version document's or an installer profile's libraries).
struct LaunchDownloadTask {
  std::optional<std::uint64_t> expected_size;
  std::string url;
  std::filesystem::path destination;
  std::string name;                 // shown in progress lines and error texts
  std::optional<std::string> sha1;  // from the record, when it has one
};

// Returns how many tasks ended with their file present. With `skip_failures` a failed task is
// logged ("[LAUNCH] 跳过预下载失败任务: {name}: {error}") and the rest go on; otherwise the first
// failure stops the running tasks and is returned as "{name}: {error}".
Result<std::size_t> predownload_launch_files(std::span<const LaunchDownloadTask> tasks, const std::string& label,
                                            bool skip_failures, const LaunchDownloadSetup& setup,
                                            std::stop_token stop = {});

}  // namespace vornic::launch
