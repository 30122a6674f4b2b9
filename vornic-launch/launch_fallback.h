#pragma once
// The fallback route of the launch download: the `curl` program, found by our own search on the
// PATH the set-up carries and started with an argv list (the address and the path are values,
// never code).

#include <filesystem>
#include <stop_token>
#include <string>

#include "vornic-launch/error.h"
#include "vornic-launch/launch_download.h"

namespace vornic::launch {

// True when curl saved a file that passed the checks and it was renamed into place; false when
// curl is missing, failed, or its file did not pass (nothing is left behind). The error
// "启动 curl 下载失败: {e}" when curl exists but cannot be started.
Result<bool> fallback_download(const std::string& url, const std::filesystem::path& destination,
                               const LaunchFileCheck& check, const LaunchDownloadSetup& setup, std::stop_token stop);

}  // namespace vornic::launch
