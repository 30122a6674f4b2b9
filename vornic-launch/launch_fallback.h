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

// Whether curl's copy is in place and, when it is not, why: curl's own last line of error output
// (else the meaning of its exit status), or the check its file failed.
struct FallbackResult {
  bool saved = false;
  std::string reason;  // empty when saved
};

// Saved when curl fetched a file that passed the checks and it was renamed into place; not saved
// when curl is missing, failed, or its file did not pass (nothing is left behind). The error
// "启动 curl 下载失败: {e}" when curl exists but cannot be started.
Result<FallbackResult> fallback_download(const std::string& url, const std::filesystem::path& destination,
                                         const LaunchFileCheck& check, const LaunchDownloadSetup& setup,
                                         std::stop_token stop);

}  // namespace vornic::launch
