/*
 * Builds the DLC list an instance shows. fetch_remote_dlcs() asks each API base in turn for the
 * pack's public DLCs. parse_remote_dlc_entries() turns the JSON into entries and accepts several
 * spellings of each key. merge_dlc_items() joins the entries with the locally installed states
 * into items sorted by name, each with a state from dlc_item_state(). Every JSON string goes
 * through first_nonempty_string_field(), so it is trimmed and a blank value counts as absent.
 */
#include "vornic-packs/dlc/dlc_list.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "vornic-core/download.h"
#include "vornic-core/http_status.h"
#include "vornic-core/percent_encoding.h"
#include "vornic-core/text.h"
#include "vornic-core/transfer_detail.h"
#include "vornic-core/url_policy.h"
#include "vornic-packs/internal/optional_json.h"

namespace vornic::packs {

namespace json = core::json;

namespace {

// One version record of a DLC entry; fields the JSON lacks become empty strings, except the
// digest, which stays none.
struct RemoteVersion {
  std::string version;
  std::string download_url;
  std::optional<std::string> sha256;
};

std::optional<std::string> url_field(const json::Value& v) {
  // Keys are tried in this order, so "download_url" wins over "url" when both are set.
  return first_nonempty_string_field(v, {"download_url", "downloadUrl", "public", "url", "link", "file"});
}

std::optional<RemoteVersion> parse_remote_dlc_version(const json::Value& v) {
  auto version = first_nonempty_string_field(v, {"version", "id", "latest_version"});
  auto url = url_field(v);
  auto sha = first_nonempty_string_field(v, {"sha256"});
  // A value with none of the three fields, or one that is not an object, gives none, and the
  // caller falls back.
  if (!version && !url && !sha) return std::nullopt;
  return RemoteVersion{version.value_or(""), url.value_or(""), sha};
}

}  // namespace

nlohmann::ordered_json to_json(const InstanceDlcItem& item) {
  // ordered_json keeps insertion order, so the keys come out in the order written here.
  nlohmann::ordered_json j;
  j["id"] = item.id;
  j["name"] = item.name;
  j["version"] = item.version;
  j["installed_version"] = internal::optional_json(item.installed_version);
  j["description"] = internal::optional_json(item.description);
  j["author"] = internal::optional_json(item.author);
  j["download_url"] = item.download_url;
  j["sha256"] = internal::optional_json(item.sha256);
  j["enabled"] = item.enabled;
  j["state"] = item.state;
  j["last_error"] = internal::optional_json(item.last_error);
  return j;
}

std::optional<std::string> first_nonempty_string_field(const json::Value& v,
                                                       std::initializer_list<std::string_view> keys) {
  // Any value other than an object, such as an array or null, yields none.
  if (v.kind() != json::Value::Kind::Object) return std::nullopt;
  for (std::string_view key : keys) {
    const json::Value* field = v.find(key);
    if (!field || field->kind() != json::Value::Kind::String) continue;
    // Example: {"name": "  ", "title": " Ice "} with keys name, title skips the blank name and
    // returns "Ice".
    std::string_view t = core::trim_ascii(field->as_string());
    if (!t.empty()) return std::string(t);
  }
  return std::nullopt;
}

std::vector<RemoteDlcEntry> parse_remote_dlc_entries(std::span<const json::Value> values) {
  std::vector<RemoteDlcEntry> entries;
  for (const json::Value& v : values) {
    auto id = first_nonempty_string_field(v, {"id", "dlc_id"});
    // An entry without an id is dropped; a missing name falls back to the id.
    if (!id) continue;
    RemoteDlcEntry e;
    e.id = *id;
    e.name = first_nonempty_string_field(v, {"name", "title"}).value_or(*id);

    std::optional<RemoteVersion> latest;
    // "latest_version" is chosen over "latestVersion" by its presence alone: if it is present but
    // unusable, the result is none and "latestVersion" is not read.
    if (const json::Value* l = v.find("latest_version")) {
      latest = parse_remote_dlc_version(*l);
    } else if (const json::Value* l2 = v.find("latestVersion")) {
      latest = parse_remote_dlc_version(*l2);
    }
    std::optional<RemoteVersion> listed;
    if (const json::Value* versions = v.find("versions");
        versions && versions->kind() == json::Value::Kind::Array && !versions->items().empty()) {
      // Only the first element of "versions" is read.
      listed = parse_remote_dlc_version(versions->items().front());
    }
    // A usable latest version wins over the listed one.
    std::optional<RemoteVersion> chosen = latest ? latest : listed;
    std::string version_url;
    std::optional<std::string> version_sha;
    if (chosen) {
      e.version = chosen->version;
      version_url = chosen->download_url;
      version_sha = chosen->sha256;
    } else {
      // Example: {"id":"a","latest_version":"1.2"}; the string is not an object, so latest is
      // none, and with no "versions" the top-level field supplies "1.2".
      e.version = first_nonempty_string_field(v, {"version", "latest_version", "latestVersion"}).value_or("");
    }
    // A URL on the entry itself wins over the chosen version's; the digest below follows the same
    // rule.
    e.download_url = url_field(v).value_or(version_url);
    e.description = first_nonempty_string_field(v, {"description", "summary"});
    e.author = first_nonempty_string_field(v, {"author"});
    e.sha256 = first_nonempty_string_field(v, {"sha256"});
    if (!e.sha256) e.sha256 = version_sha;
    e.icon = first_nonempty_string_field(v, {"icon", "logo"});
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string dlc_item_state(const InstalledDlcState* local, std::string_view server_version) {
  if (!local) return "not_installed";
  if (!local->enabled) return "disabled";
  // Example: local "1.0 " enabled against server " 1.0" gives "installed" after trimming, and
  // server "1.1" gives "update_available"; a disabled DLC stays "disabled" whatever the server
  // offers.
  std::string_view offered = core::trim_ascii(server_version);
  if (offered.empty() || offered == core::trim_ascii(local->version)) return "installed";
  return "update_available";
}

std::vector<InstanceDlcItem> merge_dlc_items(const std::vector<RemoteDlcEntry>& remote,
                                             const std::vector<InstalledDlcState>& local) {
  std::map<std::string, const InstalledDlcState*> by_id;
  for (const InstalledDlcState& s : local) by_id[s.dlc_id] = &s;  // a later one replaces

  std::vector<InstanceDlcItem> items;
  // Remote entries come first, in server order; a repeated remote id yields one item per entry,
  // each matched to the same local state.
  for (const RemoteDlcEntry& e : remote) {
    auto found = by_id.find(e.id);
    const InstalledDlcState* state = found == by_id.end() ? nullptr : found->second;
    InstanceDlcItem item;
    item.id = e.id;
    item.name = e.name;
    item.version = e.version;
    item.description = e.description;
    item.author = e.author;
    item.download_url = e.download_url;
    item.sha256 = e.sha256;
    item.state = dlc_item_state(state, e.version);
    if (state) {
      item.installed_version = state->version;
      item.enabled = state->enabled;
    }
    items.push_back(std::move(item));
  }
  // Local states the server did not list are appended in id order, built from the local record
  // with a note in last_error.
  for (const auto& [local_id, state] : by_id) {
    // clang 14 cannot capture a structured binding.
    const std::string& id = local_id;
    bool listed = std::any_of(remote.begin(), remote.end(), [&](const RemoteDlcEntry& e) { return e.id == id; });
    if (listed) continue;
    InstanceDlcItem item;
    item.id = state->dlc_id;
    item.name = state->name;
    item.version = state->version;
    item.installed_version = state->version;
    item.enabled = state->enabled;
    item.state = state->enabled ? "installed" : "disabled";
    item.last_error = "服务端未返回该 DLC，已按本地记录展示";
    items.push_back(std::move(item));
  }
  // Names compare byte by byte; equal names keep the order built above.
  std::stable_sort(items.begin(), items.end(),
                   [](const InstanceDlcItem& a, const InstanceDlcItem& b) { return a.name < b.name; });
  return items;
}

std::vector<std::string> dlc_api_bases(std::span<const std::string> candidates) {
  std::vector<std::string> bases;
  for (const std::string& c : candidates) {
    std::string_view t = core::trim_ascii(c);
    while (!t.empty() && t.back() == '/') t.remove_suffix(1);
    if (t.empty() || std::find(bases.begin(), bases.end(), t) != bases.end()) continue;
    bases.emplace_back(t);
  }
  return bases;
}

std::string dlc_list_url(std::string_view base, std::string_view modpack_id) {
  std::string path = "/api/modpacks/" + core::percent_encode_unreserved(modpack_id) + "/dlcs/public";
  if (base.ends_with("/api")) path.erase(0, 4);
  return std::string(base) + path;
}

core::HttpClientSettings dlc_list_client_settings() {
  // Requests time out after 12 seconds, follow up to 10 redirects and use core::check_request_url
  // as the URL policy.
  core::HttpClientSettings s;
  s.user_agent = "Quenvar/0.1.0 (DLC)";
  s.request_timeout = std::chrono::seconds(12);
  s.max_redirects = 10;
  s.url_policy = core::check_request_url;
  return s;
}

Result<std::vector<RemoteDlcEntry>> fetch_remote_dlcs(const core::HttpClient& client,
                                                      std::span<const std::string> bases,
                                                      std::string_view modpack_id) {
  // "." and ".." stay path steps however they are escaped; such an id cannot name a list.
  if (!modpack_id.empty() && modpack_id.find_first_not_of('.') == std::string_view::npos) {
    // Example: ".." and "..." are refused here, while "a.." passes.
    return fail(ErrorKind::Unsupported, fmt::format("整合包 ID 无效: {}", modpack_id));
  }
  // Holds the error of the most recent failing base, reported only when no base succeeds.
  std::optional<Error> last;
  for (const std::string& base : bases) {
    std::string url = dlc_list_url(base, modpack_id);
    core::Request request{url, {}};
    // The sink caps the body at the client's max_document_bytes.
    core::MemorySink sink(client.settings().max_document_bytes);
    core::TransferReport report;
    if (auto done = core::fetch_document(client, request, sink, {}, {}, &report); !done) {
      // A server that answered but whose body broke off (or passed the cap) ends the search.
      if (report.body_started) {
        return fail(ErrorKind::Network, fmt::format("读取 DLC 响应失败: {}", done.error().message));
      }
      // A failure before any body arrived is recorded, and the next base is tried.
      last = Error{ErrorKind::Network,
                   fmt::format("请求 DLC 接口失败 {}: {}", url, core::transfer_failure_detail(done.error(), url))};
      continue;
    }
    // A non-2xx answer is recorded with its status, reason phrase and the start of the trimmed
    // body, cut to kDlcErrorBodyCap, and the next base is tried.
    if (report.status < 200 || report.status > 299) {
      std::string status = std::to_string(report.status);
      if (auto phrase = core::reason_phrase(report.status); !phrase.empty()) status += " " + std::string(phrase);
      last = Error{ErrorKind::HttpStatus,
                   fmt::format("DLC 接口返回 HTTP {}：{}", status, core::leading_text(core::trim_ascii(sink.data()), kDlcErrorBodyCap))};
      continue;
    }
    auto parsed = json::parse(sink.data());
    // The first base that answers 2xx decides: malformed JSON fails here without trying later
    // bases.
    if (!parsed) return fail(ErrorKind::Format, fmt::format("解析 DLC 接口响应失败: {}", parsed.error().message));
    std::span<const json::Value> values;
    // Accepts either {"dlcs": [...]} or a bare array; any other shape leaves the span empty and
    // yields an empty list.
    if (parsed->kind() == json::Value::Kind::Object) {
      if (const json::Value* dlcs = parsed->find("dlcs"); dlcs && dlcs->kind() == json::Value::Kind::Array) {
        values = dlcs->items();
      }
    } else if (parsed->kind() == json::Value::Kind::Array) {
      values = parsed->items();
    }
    return parse_remote_dlc_entries(values);
  }
  if (last) return tl::unexpected(*last);
  // Reached only when `bases` is empty, since every failing base sets last.
  return fail(ErrorKind::Network, "读取 DLC 列表失败");
}

}  // namespace vornic::packs
