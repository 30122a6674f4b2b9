#pragma once
// Downloading the resource files of a pack: at most six at a time per install, each file tried
// address by address into a temporary file beside its target, checked against the pack's digest
// and moved into place. A file that fails becomes one failure record instead of ending the
// install. A file already on disk with the expected digest is kept without a request; any other
// file there stays until the new one is renamed over it, so a kill leaves the old file or the new.
// A place holding something no download replaces (a pipe, a socket, a device) is refused at once,
// and nothing there is opened.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-core/http_client.h"
#include "vornic-packs/error.h"
#include "vornic-packs/pack_install.h"
#include "vornic-packs/progress.h"
#include "vornic-packs/records.h"

namespace vornic::packs {

inline constexpr std::size_t kPackDownloadSlots = 6;
inline constexpr std::uint64_t kPackFileSizeCap = 4294967296ULL;  // 4 GiB

struct PackFileTask {
  MrpackFile file;
  std::filesystem::path target;  // the instance directory joined with the file's safe path
  bool size_is_exact = false;    // the declared size is checked, not only logged
  // Where the bytes go when not at `target` (an update places the file beneath an enabled DLC's);
  // empty: at `target`.
  std::filesystem::path elsewhere = {};

  const std::filesystem::path& place() const { return elsewhere.empty() ? target : elsewhere; }
};

// What one install's file downloads share. The client, progress, sink and log outlive the run.
struct PackDownloadContext {
  const core::HttpClient& client;
  ResourceDownloadProgress& progress;
  ProgressSink& events;
  EventTexts texts;
  platform::LogSink log;                 // "[MRPACK] ..." lines; may be empty
  std::string closed_text = "下载队列已关闭";  // a file that never started because the run was stopped
  std::stop_token stop;
  // Called once a file's checked bytes wait in their temporary file, before they are renamed into
  // its place (an update records what it places); an error text fails the file, place untouched.
  std::function<tl::expected<void, std::string>(const PackFileTask& task, const std::filesystem::path& temporary)>
      before_rename = {};
  // Called once the file's bytes are in its place: renamed there, or found there already (an
  // update tells what lies beneath a DLC, and counts the file). The file is in place either way.
  std::function<void(const PackFileTask& task)> after_rename = {};
};

// The before_rename and after_rename of an install whose files go through `writer` (an update's
// merge): they hand it each file's path and place relative to `instance_dir`. Both empty without
// a writer.
struct PlacingHooks {
  std::function<tl::expected<void, std::string>(const PackFileTask&, const std::filesystem::path&)> before_rename;
  std::function<void(const PackFileTask&)> after_rename;
};
PlacingHooks placing_through(OverrideWriter* writer, const std::filesystem::path& instance_dir);

// True when the file's SHA-512 equals `expected` (trimmed, any case); true without reading when
// nothing is expected. Errors: "打开文件校验失败: {e}", "读取文件校验失败: {e}".
Result<bool> verify_file_sha512(const std::filesystem::path& path, std::string_view expected);

// Downloads one file into its place (see the file comment). The expected digest is "sha512",
// else "sha1". The error is the text of the last address tried, "{path} 缺少 downloads 地址",
// "{path} 没有可用下载地址", or the refusal of a special file at the place (no_follow_walk.h).
Result<void> download_pack_resource(PackDownloadContext& ctx, const PackFileTask& task);

// Runs every task, at most six at a time, and returns one entry per task in task order: none for
// a file in place, or its failure record. Returns only when every download has ended; after a
// stop request the files not started get `closed_text` and the running ones end promptly.
std::vector<std::optional<DownloadFailureRecord>> run_pack_downloads(PackDownloadContext& ctx,
                                                                     const std::vector<PackFileTask>& tasks);

// The download step both pack formats end with: runs `tasks`, then adds each failure to
// `out.failures` in task order and each file in place to `out.written_files` as its path in the
// instance, its target relative to `instance_dir` ("/" separated). Cancelled with `closed_text`
// after a stop request. Returns how many files are in place.
Result<std::uint64_t> download_and_collect(PackDownloadContext& ctx, const std::vector<PackFileTask>& tasks,
                                           const std::filesystem::path& instance_dir, PackInstallOutcome& out);

}  // namespace vornic::packs
