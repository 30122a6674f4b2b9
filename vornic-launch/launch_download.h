#pragma once
// The single-file download of the launch: reuse a sibling instance's copy, else fetch the
// address (and, for ASM libraries on the NeoForge Maven repository, Maven Central after it),
// each over our own HTTP route and then the `curl` program as the fallback route. Every file
// lands under a unique temporary name beside the destination and is renamed into place only
// after its status, size limit, and the record's size and SHA-1 (where known) were checked.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/process_launcher.h"
#include "vornic-core/http_client.h"
#include "vornic-launch/error.h"
#include "vornic-launch/launch_file_reuse.h"

namespace vornic::launch {

// Largest file accepted over HTTP, by declared length and by bytes received.
inline constexpr std::uint64_t kLaunchDownloadLimit = 536'870'912;

struct LaunchDownloadSetup {
  const vornic::core::HttpClient* client = nullptr;  // with the launch URL policy; required
  // Mirror rule: "{neoforge_maven}/org/ow2/asm/..." is tried again at "{maven_central}/org/ow2/asm/...".
  std::string neoforge_maven;
  std::string maven_central;
  // Other launchers' library folders (the launch computes them once and passes them in).
  std::vector<std::filesystem::path> external_library_roots;
  vornic::platform::ProcessLauncher* processes = nullptr;  // starts the fallback; required
  // The PATH the fallback's curl is looked for on, as the launcher's environment has it (never
  // read from the process here); nullopt, PATH unset, finds none.
  std::optional<std::string> search_path;
  std::uint64_t size_limit = kLaunchDownloadLimit;
  LaunchLog log;  // the launch's output; empty: nothing is logged
};

// The client and the process launcher are the caller's (the application's services, or a test's);
// the addresses come from the ServiceEndpoints record, the PATH from the launcher's environment;
// the rest is left at its default.
LaunchDownloadSetup launch_download_setup(const vornic::core::HttpClient& client,
                                          vornic::platform::ProcessLauncher& processes,
                                          const std::string& neoforge_maven, const std::string& maven_central,
                                          std::vector<std::filesystem::path> external_library_roots,
                                          std::optional<std::string> search_path);

// Makes `destination` hold the file at `url`. Errors are the launch's texts: the URL policy's,
// "HTTP 下载请求失败: {e}", "HTTP 下载请求失败，HTTP 状态码: {status}", "读取 HTTP 下载响应失败: {e}",
// "Launcher download is too large: {url}", "Launcher download exceeded size limit: {url}",
// temporary-file texts, and a failed candidate's two messages joined by "；", the second
// "curl 下载失败: {url}: {reason}" (see FallbackResult).
Result<void> download_launch_file(const std::string& url, const std::filesystem::path& destination,
                                  const LaunchFileCheck& check, const LaunchDownloadSetup& setup,
                                  std::stop_token stop = {});

}  // namespace vornic::launch
