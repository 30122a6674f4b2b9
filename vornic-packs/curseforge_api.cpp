/*
 * Turns a CurseForge file reference into a download address through the CurseForge REST API, and
 * supplies the API key and the client settings those calls need. resolve_download takes the file
 * id from the request or from a page link. It gets the project id from the request, from a reverse
 * lookup by file id, or from a slug search, then fetches the file's record. resolve_file_url then
 * picks the listed URL, the download-url endpoint's answer or an address built on the CDN base.
 * Each request goes through exchange, which checks the key, sets the headers and sorts failures
 * into send and read failures. Server bodies, transfer details and decode errors pass through
 * redacted before they are quoted.
 */
#include "vornic-packs/curseforge_api.h"

#include <algorithm>
#include <charconv>
#include <span>

#include <fmt/format.h>

#include "vornic-core/env_file.h"
#include "vornic-core/http_status.h"
#include "vornic-core/lifetime.h"
#include "vornic-core/percent_encoding.h"
#include "vornic-core/secret_redaction.h"
#include "vornic-core/text.h"
#include "vornic-core/transfer_detail.h"
#include "vornic-core/utf8.h"
#include "vornic-core/url.h"

namespace vornic::packs {

namespace fs = std::filesystem;
using core::json::Value;

namespace {

// Removes every leading and trailing c, not just one: "//a/b//" with '/' gives "a/b". The result
// views s, so s must outlive it.
std::string_view strip_chars(std::string_view s VORNIC_LIFETIMEBOUND, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  // Only digits are accepted, so a sign, a blank or empty text is refused. from_chars then refuses
  // anything past 4294967295 as out of range.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string normalise_slug(std::string_view s) {
  // " /My_Pack/ " becomes "my-pack": blanks and slashes are trimmed, underscores become dashes,
  // and the text is lowercased, so slugs and names compare in one form.
  std::string out(strip_chars(core::trim_ascii(s), '/'));
  std::replace(out.begin(), out.end(), '_', '-');
  return core::ascii_lower(out);
}

// The API wraps each answer in an object whose data field holds the record or list, and these
// records unwrap it.
struct FileResponse {
  CurseForgeFileData data;
};
struct FilesResponse {
  std::vector<CurseForgeFileData> data;
};
struct ModResponse {
  CurseForgeModData data;
};
void read_record(core::json::RecordReader& r, FileResponse& out) {
  r.record("CurseForgeFileResponse");
  r.required("data", out.data);
}
void read_record(core::json::RecordReader& r, FilesResponse& out) {
  r.record("CurseForgeFilesResponse");
  r.required("data", out.data);
}
void read_record(core::json::RecordReader& r, ModResponse& out) {
  r.record("CurseForgeModResponse");
  r.required("data", out.data);
}

// Reads a field written under either of two spellings (one in array form).
template <class T>
void optional_either(core::json::RecordReader& r, const Value& v, std::string_view a, std::string_view b, T& out) {
  // The second spelling is read only when the first is absent and the second present. When both
  // are present the first wins, and a value that is not an object goes through the first spelling.
  if (v.kind() == Value::Kind::Object && v.find(a) == nullptr && v.find(b) != nullptr) {
    r.optional(b, out);
  } else {
    r.optional(a, out);
  }
}

}  // namespace

std::optional<std::string> CurseForgeFileData::sha1() const {
  for (const auto& h : hashes) {
    // The first hash with algo 1 and a non-blank value wins and is returned trimmed; none when no
    // entry qualifies.
    if (h.algo == 1 && !core::trim_ascii(h.value).empty()) return std::string(core::trim_ascii(h.value));
  }
  return std::nullopt;
}

core::json::DecodeResult decode_value(const Value& v, CurseForgeFileHash& out) {
  core::json::RecordReader r(v);
  r.record("CurseForgeFileHash");
  r.optional("value", out.value);
  r.optional("algo", out.algo);
  return r.finish();
}

core::json::DecodeResult decode_value(const Value& v, CurseForgeFileData& out) {
  core::json::RecordReader r(v);
  r.record("CurseForgeFileData");
  r.optional("fileName", out.file_name);
  r.optional("fileLength", out.file_length);
  r.optional("downloadUrl", out.download_url);
  optional_either(r, v, "classId", "classID", out.class_id);
  optional_either(r, v, "modId", "modID", out.mod_id);
  if (v.kind() == Value::Kind::Object) {
    // The digests are read leniently: an entry of another shape is skipped, never fatal.
    if (const Value* hashes = v.find("hashes"); hashes != nullptr && hashes->kind() == Value::Kind::Array) {
      for (const Value& item : hashes->items()) {
        CurseForgeFileHash h;
        // A failed item is dropped while the rest keep their order, so sha1() sees them in the
        // order sent.
        if (decode_value(item, h)) out.hashes.push_back(std::move(h));
      }
    }
  }
  return r.finish();
}

core::json::DecodeResult decode_value(const Value& v, CurseForgeModData& out) {
  core::json::RecordReader r(v);
  r.record("CurseForgeModData");
  optional_either(r, v, "classId", "classID", out.class_id);
  return r.finish();
}

namespace {

// The CurseForge key's ".env" rules: ASCII blanks, every surrounding quote stripped, lines
// without "=" skipped, and no check that a file is UTF-8.
const core::EnvLineRules kKeyLineRules{
    .trim = core::trim_ascii,
    .drops_byte_order_marks = false,
    .drops_export = false,
    .line_without_equals_ends_file = false,
    .quotes = core::EnvLineRules::Quotes::AllDoubleThenAllSingle,
    .skips_files_not_utf8 = false,
};

constexpr std::string_view kKeyName = "CURSEFORGE_API_KEY";

// The working directory and its parent, then the executable's directory, its parent and the
// folder three levels above it, each joined with ".." as written.
using Row = core::EnvFolderRow;
constexpr Row kKeyFolders[] = {
    {Row::Base::WorkingDir, Row::Climb::JoinedDotDots, 0},  {Row::Base::WorkingDir, Row::Climb::JoinedDotDots, 1},
    {Row::Base::LauncherDir, Row::Climb::JoinedDotDots, 0}, {Row::Base::LauncherDir, Row::Climb::JoinedDotDots, 1},
    {Row::Base::LauncherDir, Row::Climb::JoinedDotDots, 3},
};

}  // namespace

std::vector<fs::path> default_env_files(const fs::path& working_dir, const fs::path& executable_dir) {
  return core::env_file_candidates(kKeyFolders, working_dir, executable_dir);
}

Result<std::string> resolve_curseforge_api_key(const CurseForgeKeySources& sources) {
  // A value that is not UTF-8 counts as unset, so the setting and the ".env" files are tried.
  if (sources.environment && core::is_valid_utf8(*sources.environment)) {
    // A variable that is set but blank also falls through to the configured value. The returned
    // key is trimmed of ASCII blanks.
    if (std::string_view v = core::trim_ascii(*sources.environment); !v.empty()) return std::string(v);
  }
  if (std::string_view v = core::trim_ascii(sources.configured); !v.empty()) return std::string(v);
  // Reached only when both the variable and the configured value are blank.
  if (auto key = core::read_env_files(sources.env_files, kKeyName, kKeyLineRules)) return *key;
  return fail(ErrorKind::MissingKey,
              "缺少 CurseForge API Key，请设置 CURSEFORGE_API_KEY 或在项目根目录 .env 中配置 CURSEFORGE_API_KEY");
}

Result<void> check_curseforge_api_key(std::string_view key) {
  for (unsigned char c : key) {
    // The key is sent as a header value, so only tab and printable ASCII pass. CR, LF, other
    // control bytes and every byte from 0x7F up fail, while an empty key passes.
    if (!(c == '\t' || (c >= 0x20 && c < 0x7F))) {
      return fail(ErrorKind::MissingKey, "无效的 CurseForge API Key: failed to parse header value");
    }
  }
  return {};
}

core::HttpClientSettings curseforge_api_client_settings(const std::string& api_base) {
  core::HttpClientSettings s;
  s.user_agent = "Quenvar/0.1.0 (CurseForge downloader)";
  s.max_redirects = 10;
  s.connect_timeout = std::chrono::seconds(15);
  s.request_timeout = std::chrono::seconds(60);
  auto base = core::parse_url(api_base);
  std::string origin = base ? base->scheme() + "://" + base->host() + ":" + std::to_string(base->port().value_or(0))
                            : std::string();
  s.url_policy = [origin](std::string_view url) -> core::Result<std::string> {
    auto u = core::parse_url(url);
    // Only a URL whose scheme, host and port text match the base's is allowed, and it is returned
    // in serialized form; any other URL is refused with Policy.
    if (u && !origin.empty() && u->scheme() + "://" + u->host() + ":" + std::to_string(u->port().value_or(0)) == origin) {
      return u->href();
    }
    return core::fail(core::ErrorKind::Policy, "CurseForge API requests must stay on the API origin");
  };
  return s;
}

std::optional<CurseForgeLink> parse_curseforge_link(std::string_view link) {
  auto url = core::parse_url(core::trim_ascii(link));
  // The lowercased host only has to contain the site domain, so subdomains of it match too.
  if (!url || core::ascii_lower(url->host()).find(kCurseForgeSiteDomain) == std::string::npos) return std::nullopt;
  std::vector<std::string> segments;
  std::string path = url->pathname();
  std::size_t at = path.starts_with("/") ? 1 : 0;
  // Splits the path into segments and keeps empty ones: "/packs/foo/files/12345" gives packs, foo,
  // files, 12345, and a trailing slash adds an empty last segment.
  while (at <= path.size() && !path.empty()) {
    auto slash = path.find('/', at);
    segments.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  // A root path leaves one empty segment and gives nothing to use.
  if (segments.empty() || (segments.size() == 1 && segments[0].empty())) return std::nullopt;
  // "files" is looked for first, anywhere in the path; "download" is used only when no "files"
  // segment exists.
  auto keyword = std::find(segments.begin(), segments.end(), "files");
  if (keyword == segments.end()) keyword = std::find(segments.begin(), segments.end(), "download");
  if (keyword == segments.end()) return std::nullopt;
  CurseForgeLink out;
  std::optional<std::uint32_t> id;
  if (keyword + 1 != segments.end()) id = parse_u32(*(keyword + 1));
  // When the segment after the keyword is not a number, the query is searched instead. Names are
  // form-decoded and compared in lowercase, so fileId, FILEID and file all count:
  // "/packs/foo/download?fileId=678" gives 678. The first pair whose value parses wins.
  if (!id) {
    std::string query = url->search();
    std::string_view q = query.empty() ? std::string_view() : std::string_view(query).substr(1);
    while (!id && !q.empty()) {
      auto amp = q.find('&');
      std::string_view pair = q.substr(0, amp);
      q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
      auto eq = pair.find('=');
      std::string name = core::ascii_lower(core::form_decode(pair.substr(0, eq)));
      std::string value = eq == std::string_view::npos ? std::string() : core::form_decode(pair.substr(eq + 1));
      if (name == "fileid" || name == "file") id = parse_u32(value);
    }
  }
  if (!id) return std::nullopt;
  out.file_id = *id;
  if (keyword == segments.begin()) {
    out.slug = segments.front();
  } else if (!(keyword - 1)->empty()) {
    // "/packs/foo/files/12345" gives the slug foo; an empty segment before the keyword leaves the
    // slug unset.
    out.slug = *(keyword - 1);
  }
  return out;
}

std::string curseforge_cdn_url(std::string_view cdn_base, std::uint32_t file_id, std::string_view file_name) {
  // Splits the id into thousands and a three-digit remainder. Id 1234567 with "My Pack.zip" gives
  // {cdn}/files/1234/567/My%20Pack.zip, and id 5 gives files/0/005. The name is trimmed and then
  // percent-encoded.
  return fmt::format("{}/files/{}/{:03}/{}", cdn_base, file_id / 1000, file_id % 1000,
                     core::percent_encode_unreserved(core::trim_ascii(file_name)));
}

struct CurseForgeApi::Exchange {
  // Answered means a status and body arrived, whatever the status; SendFailed and ReadFailed carry
  // only detail.
  enum class Outcome { Answered, SendFailed, ReadFailed } outcome = Outcome::Answered;
  long status = 0;
  std::string body;
  std::string detail;
};

CurseForgeApi::CurseForgeApi(const core::HttpClient& client, std::string api_base, std::string cdn_base,
                             std::string key, platform::LogSink log)
    : client_(client), api_base_(std::move(api_base)), cdn_base_(std::move(cdn_base)), key_(std::move(key)),
      log_(std::move(log)) {}

void CurseForgeApi::log(std::string line) const {
  // An empty sink drops the line.
  if (log_) log_(line);
}

std::string CurseForgeApi::redacted(std::string_view text) const {
  // The instance's own key is the only secret handed to redact_secrets.
  return core::redact_secrets(text, std::span(&key_, 1));
}

std::string CurseForgeApi::quoted_body(std::string_view body) const {
  // Redaction runs before leading_text cuts the text, so a key that straddles the cut is still
  // masked.
  return std::string(core::leading_text(redacted(core::trim_ascii(body))));
}

CurseForgeApi::Exchange CurseForgeApi::exchange(const std::string& url, const std::optional<std::string>& post_body) const {
  Exchange out;
  // The key is checked on every exchange. A bad one is reported as a send failure and no request
  // is made.
  if (auto valid = check_curseforge_api_key(key_); !valid) {
    out.outcome = Exchange::Outcome::SendFailed;
    out.detail = valid.error().message;
    return out;
  }
  std::vector<core::HttpHeader> headers;
  // An empty key sends no x-api-key header at all.
  if (!key_.empty()) headers.push_back({"x-api-key", key_});
  headers.push_back({"accept", "application/json"});
  if (post_body) headers.push_back({"content-type", "application/json"});
  // A post body turns the request into a POST with a JSON content type; without one it is a GET.
  auto response = post_body ? client_.post(url, *post_body, headers) : client_.get(url, headers);
  if (!response) {
    // Read and send failures are told apart only by this message prefix, so a client error worded
    // otherwise counts as a send failure.
    bool reading = response.error().message.starts_with("reading the response");
    out.outcome = reading ? Exchange::Outcome::ReadFailed : Exchange::Outcome::SendFailed;
    out.detail = redacted(core::transfer_failure_detail(response.error(), url));
    return out;
  }
  out.status = response->status;
  out.body = std::move(response->body);
  return out;
}

Result<CurseForgeApi> make_curseforge_api(const core::HttpClient& client, std::string api_base, std::string cdn_base,
                                          std::string key, platform::LogSink log) {
  // A key that could not be sent as a header is refused here, before any API object exists.
  if (auto valid = check_curseforge_api_key(key); !valid) return tl::unexpected(valid.error());
  return CurseForgeApi(client, std::move(api_base), std::move(cdn_base), std::move(key), std::move(log));
}

Result<CurseForgeFileData> CurseForgeApi::fetch_file_info(std::uint32_t mod_id, std::uint32_t file_id) const {
  // Send and read failures map to Network, a non-success status to HttpStatus with the redacted
  // body quoted, and an undecodable body to Format; the other fetches below keep this order.
  auto x = exchange(fmt::format("{}/v1/mods/{}/files/{}", api_base_, mod_id, file_id), std::nullopt);
  if (x.outcome == Exchange::Outcome::SendFailed) {
    return fail(ErrorKind::Network, fmt::format("请求 CurseForge 文件信息失败 {}:{}: {}", mod_id, file_id, x.detail));
  }
  if (x.outcome == Exchange::Outcome::ReadFailed) {
    return fail(ErrorKind::Network, fmt::format("读取 CurseForge 文件信息响应失败: {}", x.detail));
  }
  if (!core::is_success_status(x.status)) {
    return fail(ErrorKind::HttpStatus, fmt::format("CurseForge 文件信息接口返回 HTTP {}：{}", core::status_text(x.status),
                                                   quoted_body(x.body)));
  }
  auto decoded = core::json::decode_text<FileResponse>(x.body);
  if (!decoded) return fail(ErrorKind::Format, fmt::format("解析 CurseForge 文件信息失败: {}", redacted(decoded.error().message)));
  return std::move(decoded->data);
}

Result<CurseForgeModData> CurseForgeApi::fetch_project_info(std::uint32_t mod_id) const {
  auto x = exchange(fmt::format("{}/v1/mods/{}", api_base_, mod_id), std::nullopt);
  if (x.outcome == Exchange::Outcome::SendFailed) {
    return fail(ErrorKind::Network, fmt::format("请求 CurseForge 项目信息失败 {}: {}", mod_id, x.detail));
  }
  if (x.outcome == Exchange::Outcome::ReadFailed) {
    return fail(ErrorKind::Network, fmt::format("读取 CurseForge 项目信息响应失败: {}", x.detail));
  }
  if (!core::is_success_status(x.status)) {
    return fail(ErrorKind::HttpStatus, fmt::format("CurseForge 项目信息接口返回 HTTP {}：{}", core::status_text(x.status),
                                                   quoted_body(x.body)));
  }
  auto decoded = core::json::decode_text<ModResponse>(x.body);
  if (!decoded) return fail(ErrorKind::Format, fmt::format("解析 CurseForge 项目信息失败: {}", redacted(decoded.error().message)));
  return decoded->data;
}

Result<std::string> CurseForgeApi::resolve_file_url(const CurseForgeFileData& file, std::uint32_t mod_id,
                                                    std::uint32_t file_id) const {
  // Named, so the trimmed view below reads a string that is still alive.
  const std::string listed = file.download_url.value_or("");
  // The file record's own downloadUrl is preferred when it is not blank, and no request is made in
  // that case.
  if (std::string_view direct = core::trim_ascii(listed); !direct.empty()) {
    log(fmt::format("[CURSEFORGE] 使用文件信息 downloadUrl (modId={}, fileId={}, fileName={})", mod_id, file_id,
                    file.file_name));
    return std::string(direct);
  }
  // A send or read failure of the endpoint ends the resolution. A non-success status is only
  // logged and leads on to the CDN address.
  auto x = exchange(fmt::format("{}/v1/mods/{}/files/{}/download-url", api_base_, mod_id, file_id), std::nullopt);
  if (x.outcome == Exchange::Outcome::SendFailed) {
    return fail(ErrorKind::Network, fmt::format("请求 CurseForge 下载地址接口失败: {}", x.detail));
  }
  if (x.outcome == Exchange::Outcome::ReadFailed) {
    return fail(ErrorKind::Network, fmt::format("读取 CurseForge 下载地址响应失败: {}", x.detail));
  }
  if (!core::is_success_status(x.status)) {
    log(fmt::format("[CURSEFORGE] download-url 接口返回 HTTP {} (modId={}, fileId={})，将尝试文件信息/CDN fallback：{}",
                    core::status_text(x.status), mod_id, file_id, quoted_body(x.body)));
  } else {
    std::string address;
    std::string_view bare = strip_chars(core::trim_ascii(x.body), '"');
    if (bare.starts_with("http://") || bare.starts_with("https://")) {
      address = std::string(bare);
    } else if (auto doc = core::json::parse(x.body)) {
      if (doc->kind() == Value::Kind::String) {
        address = doc->as_string();
      } else if (const Value* d = doc->find("data"); d != nullptr && d->kind() == Value::Kind::String) {
        address = d->as_string();
      } else if (const Value* u = doc->find("downloadUrl"); u != nullptr && u->kind() == Value::Kind::String) {
        address = u->as_string();
      }
    }
    // A blank or unrecognised answer falls through to the CDN address, as a failed status does.
    if (!core::trim_ascii(address).empty()) {
      log(fmt::format("[CURSEFORGE] 使用 download-url 接口直链 (modId={}, fileId={}, fileName={})", mod_id, file_id,
                      file.file_name));
      return address;
    }
  }
  // The CDN address needs the file name; without one there is nothing left to try.
  if (core::trim_ascii(file.file_name).empty()) {
    return fail(ErrorKind::NotFound, fmt::format("CurseForge 文件 {}:{} 没有可用下载地址，且文件名为空，无法构造 CDN fallback",
                                                 mod_id, file_id));
  }
  std::string address = curseforge_cdn_url(cdn_base_, file_id, file.file_name);
  log(fmt::format("[CURSEFORGE] 使用 CDN fallback (modId={}, fileId={}, fileName={}): {}", mod_id, file_id,
                  file.file_name, address));
  return address;
}

Result<std::optional<std::uint32_t>> CurseForgeApi::lookup_project_of_file(std::uint32_t file_id) const {
  // Posts {"fileIds":[file_id]} and takes the first returned record that carries a modId. A list
  // with none yields an empty optional, which is not an error.
  auto x = exchange(fmt::format("{}/v1/mods/files", api_base_), fmt::format("{{\"fileIds\":[{}]}}", file_id));
  if (x.outcome == Exchange::Outcome::SendFailed) {
    return fail(ErrorKind::Network, fmt::format("请求 CurseForge 文件反查接口失败 {}: {}", file_id, x.detail));
  }
  if (x.outcome == Exchange::Outcome::ReadFailed) {
    return fail(ErrorKind::Network, fmt::format("读取 CurseForge 文件反查响应失败: {}", x.detail));
  }
  if (!core::is_success_status(x.status)) {
    return fail(ErrorKind::HttpStatus, fmt::format("CurseForge 文件反查接口返回 HTTP {}：{}", core::status_text(x.status),
                                                   quoted_body(x.body)));
  }
  auto decoded = core::json::decode_text<FilesResponse>(x.body);
  if (!decoded) return fail(ErrorKind::Format, fmt::format("解析 CurseForge 文件反查响应失败: {}", redacted(decoded.error().message)));
  for (const auto& f : decoded->data) {
    if (f.mod_id) return f.mod_id;
  }
  return std::optional<std::uint32_t>();
}

Result<std::uint32_t> CurseForgeApi::search_project(std::string_view slug) const {
  std::string wanted = normalise_slug(slug);
  if (wanted.empty()) return fail(ErrorKind::NotFound, "CurseForge 项目 slug 不能为空");
  // The filter is built from the raw slug with dashes turned into spaces, so "my-pack" searches
  // for my pack, while matching uses the normalised form.
  std::string filter(slug);
  std::replace(filter.begin(), filter.end(), '-', ' ');
  // Only the first page of up to 50 results is searched, and gameId is fixed in the query.
  std::string url = fmt::format("{}/v1/mods/search?gameId=432&searchFilter={}&pageSize=50", api_base_, core::form_encode(filter));
  // Parsed and serialized again, so the request goes out in the parser's normal form.
  auto parsed = core::parse_url(url);
  if (!parsed) return fail(ErrorKind::Format, fmt::format("解析 CurseForge 搜索地址失败: {}", parsed.error().message));
  auto x = exchange(parsed->href(), std::nullopt);
  if (x.outcome == Exchange::Outcome::SendFailed) {
    return fail(ErrorKind::Network, fmt::format("请求 CurseForge 搜索接口失败: {}", x.detail));
  }
  if (x.outcome == Exchange::Outcome::ReadFailed) {
    return fail(ErrorKind::Network, fmt::format("读取 CurseForge 搜索响应失败: {}", x.detail));
  }
  if (!core::is_success_status(x.status)) {
    return fail(ErrorKind::HttpStatus, fmt::format("CurseForge 搜索接口返回 HTTP {}：{}", core::status_text(x.status), core::leading_text(redacted(x.body))));
  }
  auto doc = core::json::parse(x.body);
  if (!doc) return fail(ErrorKind::Format, fmt::format("解析 CurseForge 搜索响应失败: {}", redacted(doc.error().message)));
  const Value* data = doc->kind() == Value::Kind::Object ? doc->find("data") : nullptr;
  if (data == nullptr || data->kind() != Value::Kind::Array) {
    return fail(ErrorKind::Format, "CurseForge 搜索响应不包含 data 数组");
  }
  auto text_of = [](const Value& item, std::string_view key) {
    const Value* v = item.kind() == Value::Kind::Object ? item.find(key) : nullptr;
    return v != nullptr && v->kind() == Value::Kind::String ? v->as_string() : std::string();
  };
  // A slug match anywhere in the page wins over a name match, and within each pass the first hit
  // is taken.
  const Value* match = nullptr;
  for (const Value& item : data->items()) {
    if (normalise_slug(text_of(item, "slug")) == wanted) {
      match = &item;
      break;
    }
  }
  if (match == nullptr) {
    for (const Value& item : data->items()) {
      if (normalise_slug(text_of(item, "name")) == wanted) {
        match = &item;
        break;
      }
    }
  }
  const Value* id = match != nullptr && match->kind() == Value::Kind::Object ? match->find("id") : nullptr;
  std::uint32_t project = 0;
  // No match, or an id that does not decode as a 32-bit unsigned number, is reported as NotFound.
  if (id == nullptr || !core::json::decode_value(*id, project)) {
    return fail(ErrorKind::NotFound, fmt::format("未找到 CurseForge 项目 {} 对应的 modId", slug));
  }
  return project;
}

Result<std::string> CurseForgeApi::resolve_download(const CurseForgeDownloadRequest& request) const {
  std::uint32_t file_id = 0;
  std::optional<std::string> slug;
  // A given file_id takes precedence, and the link is then not parsed. The request's slug is
  // preferred over the link's.
  if (request.file_id) {
    file_id = *request.file_id;
    slug = request.project_slug;
  } else {
    auto link = parse_curseforge_link(request.download_link);
    if (!link) {
      return fail(ErrorKind::NotFound,
                  "无法从 CurseForge 信息中提取文件 ID，请提供 curseforge_file_id 或 CurseForge 文件页面链接");
    }
    file_id = link->file_id;
    slug = request.project_slug ? request.project_slug : link->slug;
  }
  std::optional<std::uint32_t> project = request.project_id;
  std::optional<Error> lookup_error;
  // The reverse lookup runs only without a project_id. Its failure is logged and kept rather than
  // returned, so a slug search can still succeed.
  if (!project) {
    auto found = lookup_project_of_file(file_id);
    if (found) {
      project = *found;
      if (project) log(fmt::format("[CURSEFORGE] 通过 fileId {} 反查到 modId {}", file_id, *project));
    } else {
      log(fmt::format("[CURSEFORGE] fileId {} 反查 modId 失败，将尝试 slug 搜索：{}", file_id, found.error().message));
      lookup_error = found.error();
    }
  }
  if (!project) {
    if (!slug) {
      // Without a slug, the lookup's error is returned if there was one, else NotFound. With a
      // slug, a failed search replaces the lookup error.
      if (lookup_error) return tl::unexpected(*lookup_error);
      return fail(ErrorKind::NotFound, fmt::format("缺少 CurseForge 项目 slug，且无法通过 fileId {} 反查 modId", file_id));
    }
    auto searched = search_project(*slug);
    if (!searched) return tl::unexpected(searched.error());
    project = *searched;
  }
  // The file record is fetched with the resolved project because resolve_file_url starts from its
  // downloadUrl and file name.
  auto info = fetch_file_info(*project, file_id);
  if (!info) return tl::unexpected(info.error());
  return resolve_file_url(*info, *project, file_id);
}

}  // namespace vornic::packs
