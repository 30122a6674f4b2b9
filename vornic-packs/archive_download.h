#pragma once
// One whole archive (a pack, a core archive, a DLC package) streamed into one target file, with
// its progress as events inside a band of the caller's progress bar, and its SHA-256 check.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "vornic-core/http_client.h"
#include "vornic-packs/error.h"
#include "vornic-packs/records.h"

namespace vornic::packs {

inline constexpr std::uint64_t kPackArchiveSizeCap = 4294967296ULL;  // 4 GiB; exactly this is allowed

struct PackFileDownload {
  EventTexts texts;
  std::string url;
  std::filesystem::path target;  // its directory must exist
  std::string label;             // "核心文件", "版本文件"
  std::uint8_t band_start = 0;
  std::uint8_t band_end = 100;
  // When given, the body is checked before it is moved into place, so a file with the wrong
  // content never lies under the target's name ("SHA256 校验失败，期望 {expected}，实际 {actual}").
  std::optional<std::string> expected_sha256;
};

// Streams the address into a temporary file beside the target and moves it into place. Yields
// the Content-Length the server declared (none when it declared none). The client should come
// from pack_archive_client_settings(): every redirect hop passes the download URL policy.
// Errors: the policy's text, "请求下载地址失败: {e}", "下载请求失败，HTTP 状态码: {status}",
// "Download is too large: {n} > 4294967296", "创建下载文件失败: {e}", "接收下载数据失败: {e}",
// "写入下载文件失败: {e}", "Download exceeded size limit: {n} > 4294967296",
// "刷新下载文件失败: {e}", "发送下载进度失败 {e}", the SHA-256 mismatch text.
Result<std::optional<std::uint64_t>> download_pack_file(const core::HttpClient& client, ProgressSink& events,
                                                        const PackFileDownload& download,
                                                        std::stop_token stop = {});

}  // namespace vornic::packs
