#include "vornic-launch/launch_fallback.h"

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "platform/path_search.h"
#include "vornic-core/child_environment.h"
#include "vornic-core/http_client.h"
#include "vornic-core/sha.h"
#include "vornic-core/sink.h"

namespace vornic::launch {

namespace fs = std::filesystem;

namespace {

// Whether the file curl saved is the one the record describes and within the size limit.
bool passes_checks(const fs::path& file, const LaunchFileCheck& check, std::uint64_t limit) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  auto size = fs::file_size(file, ec);
  if (ec || size > limit) return false;
  if (check.size && size != *check.size) return false;
  if (check.sha1) {
    auto same = vornic::core::verify_file_digest(vornic::core::DigestKind::Sha1, file, *check.sha1);
    if (!same || !*same) return false;
  }
  return true;
}

}  // namespace

Result<bool> fallback_download(const std::string& url, const fs::path& destination, const LaunchFileCheck& check,
                               const LaunchDownloadSetup& setup, std::stop_token stop) {
  auto found = vornic::platform::find_all_in_path("curl", setup.search_path.value_or(""));
  if (found.empty()) return false;  // no fallback on this machine: the attempt counts as failed
  auto beside = vornic::platform::unique_temp_path_beside(destination);
  if (!beside) return fail(ErrorKind::Io, beside.error().message);
  fs::path temp = std::move(*beside);
  vornic::platform::ProcessSpec invocation;
  invocation.program = found.front();
  // Redirects only to https: our own route checks every hop, curl cannot, and https always
  // passes the policy's scheme rule.
  invocation.args = {"--silent", "--show-error", "--fail", "--location", "--max-redirs", "10",
               "--proto", "=http,https", "--proto-redir", "=https",
               "--speed-limit", std::to_string(vornic::core::kMinFileSpeedBytesPerSecond),
               "--speed-time", std::to_string(vornic::core::kMinFileSpeedWindow.count()),
               "--max-filesize", std::to_string(setup.size_limit), "--output", temp.string(), "--url", url};
  invocation.env = vornic::core::child_environment();
  invocation.pipe_stdout = true;
  invocation.merge_stderr = true;
  invocation.on_stdout_line = [](std::string_view) {};  // curl's output is dropped; its exit status counts
  if (setup.processes == nullptr) return false;  // no way to start the fallback: it counts as failed
  auto child = setup.processes->spawn(invocation);
  if (!child) {
    if (child.error().code == ENOENT) return false;
    return fail(ErrorKind::Io, fmt::format("启动 curl 下载失败: {}", child.error().message));
  }
  auto status = (*child)->wait(stop);
  std::error_code ec;
  if (status.success() && !stop.stop_requested() && passes_checks(temp, check, setup.size_limit)) {
    fs::rename(temp, destination, ec);
    if (!ec) return true;
  }
  fs::remove(temp, ec);
  return false;
}

}  // namespace vornic::launch
