#pragma once
// The DLC list of one instance: the modpack's public DLCs from the launcher's web API, read
// leniently (servers name fields several ways), merged with the DLC states the instance keeps.

#include <chrono>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornic-core/http_client.h"
#include "vornic-core/json.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

struct RemoteDlcEntry {
  std::string id;  // never empty
  std::string name;
  std::string version;
  std::string download_url;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::string> sha256;
  std::optional<std::string> icon;
};

struct InstanceDlcItem {
  std::string id;
  std::string name;
  std::string version;
  std::optional<std::string> installed_version;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::string download_url;
  std::optional<std::string> sha256;
  bool enabled = false;
  std::string state;  // "not_installed", "installed", "update_available", "disabled"
  std::optional<std::string> last_error;
};

nlohmann::ordered_json to_json(const InstanceDlcItem& item);

// The trimmed text of the first key holding a string that is not blank.
std::optional<std::string> first_nonempty_string_field(const core::json::Value& v,
                                                       std::initializer_list<std::string_view> keys);
std::vector<RemoteDlcEntry> parse_remote_dlc_entries(std::span<const core::json::Value> values);

// The state of a listed DLC against its local state (none: not installed).
std::string dlc_item_state(const InstalledDlcState* local, std::string_view server_version);

// One item per server entry in server order, then one per local state the server does not list;
// sorted stably by the names' bytes.
std::vector<InstanceDlcItem> merge_dlc_items(const std::vector<RemoteDlcEntry>& remote,
                                             const std::vector<InstalledDlcState>& local);

// The bases to try, in order: each candidate trimmed and stripped of trailing "/", empty ones and
// repeats dropped.
std::vector<std::string> dlc_api_bases(std::span<const std::string> candidates);

// base + "/api/modpacks/{id}/dlcs/public" ("/api" not doubled when the base ends with it); the
// id is percent-encoded as one path segment.
std::string dlc_list_url(std::string_view base, std::string_view modpack_id);

inline constexpr std::size_t kDlcErrorBodyCap = 64 * 1024;

// "Quenvar/0.1.0 (DLC)", 12 s per request, 10 redirects, every hop under the request URL policy.
core::HttpClientSettings dlc_list_client_settings();

// Tries the bases in turn until one answers 2xx. Errors: "请求 DLC 接口失败 {url}: {e}" and
// "DLC 接口返回 HTTP {status}：{body}" (the last one when every base failed), "读取 DLC 列表失败"
// (no base), "读取 DLC 响应失败: {e}" (a body that broke off or passed the client's
// max_document_bytes; at once, no further base), "解析 DLC 接口响应失败: {e}" (at once, no further
// base), "整合包 ID 无效: {id}" (an id
// of dots only, which no URL keeps as a segment; nothing is requested).
Result<std::vector<RemoteDlcEntry>> fetch_remote_dlcs(const core::HttpClient& client,
                                                      std::span<const std::string> bases,
                                                      std::string_view modpack_id);

}  // namespace vornic::packs
