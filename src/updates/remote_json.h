#pragma once
// JSON documents of the launcher's web services, fetched for the page through the backend
// under the request URL policy and a 10 MiB cap.

#include <cstdint>
#include <string>

#include "src/bridge/command_result.h"
#include "vornic-core/http_client.h"

namespace quenvar::updates {

inline constexpr std::uint64_t kRemoteJsonLimit = 10 * 1024 * 1024;

// User agent "Quenvar/0.0.8", at most 10 redirects each checked by the request URL policy,
// 10 s for the whole exchange, bodies not decoded (the cap measures what arrives).
vornic::core::HttpClientSettings remote_json_client_settings();

// Validates `url`, GETs it through `client` (made from remote_json_client_settings()) with Accept: application/json and returns the parsed value. Errors,
// with {url} exactly as passed: the policy's text; "请求 {url} 失败: {e}" (transport, or a
// refused redirect); "Remote JSON response is too large" (announced length over the cap, before
// the status); "读取 {url} 响应失败: {e}"; "Remote JSON response exceeded size limit";
// "请求 {url} 失败，HTTP {status}：{body}" (or without "：{body}" when blank);
// "解析 {url} 的 JSON 失败: {e}".
CommandResult fetch_remote_json(const vornic::core::HttpClient& client, const std::string& url);

}  // namespace quenvar::updates
