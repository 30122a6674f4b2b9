#pragma once
// Everything the launcher says to the CurseForge web API (version 1) and its file CDN: the API
// key and where it comes from, the requests and their records, the download address of a file,
// and the resolution of a pack request (ids, a slug or a page link) to one downloadable file.
// The key travels only in the "x-api-key" header of requests to the API's own origin; it never
// appears in a log line, an event or an error text.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-core/http_client.h"
#include "vornic-core/json.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

// The website's domain: an address holding it names a CurseForge pack.
inline constexpr std::string_view kCurseForgeSiteDomain = "curseforge.com";

struct CurseForgeFileHash {
  std::string value;
  std::uint32_t algo = 0;  // 1 is SHA-1
};

struct CurseForgeFileData {
  std::string file_name;
  std::optional<std::uint64_t> file_length;
  std::optional<std::string> download_url;
  std::optional<std::uint32_t> class_id;  // "classId" or "classID"
  std::optional<std::uint32_t> mod_id;    // "modId" or "modID"
  std::vector<CurseForgeFileHash> hashes;

  std::optional<std::string> sha1() const;
};

struct CurseForgeModData {
  std::optional<std::uint32_t> class_id;
};

core::json::DecodeResult decode_value(const core::json::Value& v, CurseForgeFileHash& out);
core::json::DecodeResult decode_value(const core::json::Value& v, CurseForgeFileData& out);
core::json::DecodeResult decode_value(const core::json::Value& v, CurseForgeModData& out);

// Where the key may come from, first non-empty wins.
struct CurseForgeKeySources {
  std::optional<std::string> environment;  // CURSEFORGE_API_KEY; none when unset or not text
  std::string configured;                  // the curseforge_api_key setting
  std::vector<std::filesystem::path> env_files;
};

// ".env" in the working directory and its parent, in the executable's directory, its parent, and
// three levels above it, in that order.
std::vector<std::filesystem::path> default_env_files(const std::filesystem::path& working_dir,
                                                     const std::filesystem::path& executable_dir);

// Errors: MissingKey "缺少 CurseForge API Key，请设置 CURSEFORGE_API_KEY 或在项目根目录 .env 中配置 CURSEFORGE_API_KEY".
Result<std::string> resolve_curseforge_api_key(const CurseForgeKeySources& sources);

// A key must be visible ASCII, blanks or tabs; otherwise MissingKey "无效的 CurseForge API Key: {e}"
// with a reason that never echoes the key.
Result<void> check_curseforge_api_key(std::string_view key);

// The API client: "Quenvar/0.1.0 (CurseForge downloader)", 10 redirects, connect 15 s, 60 s per
// request, and every hop held to the API base's origin so the key header never leaves it.
core::HttpClientSettings curseforge_api_client_settings(const std::string& api_base);

struct CurseForgeDownloadRequest {
  std::string download_link;
  std::optional<std::uint32_t> project_id;
  std::optional<std::uint32_t> file_id;
  std::optional<std::string> project_slug;
};

struct CurseForgeLink {
  std::uint32_t file_id = 0;
  std::optional<std::string> slug;
};

// File id and slug from a CurseForge page link, or none (see resolve_curseforge_download).
std::optional<CurseForgeLink> parse_curseforge_link(std::string_view link);

// The CDN address of a file: base "/files/" id/1000 "/" id%1000 (three digits) "/" the name
// percent-encoded byte by byte.
std::string curseforge_cdn_url(std::string_view cdn_base, std::uint32_t file_id, std::string_view file_name);

class CurseForgeApi {
 public:
  // `client` should come from curseforge_api_client_settings(api_base). A key that
  // check_curseforge_api_key refuses is never sent: every request then fails with its text.
  CurseForgeApi(const core::HttpClient& client, std::string api_base, std::string cdn_base, std::string key,
                platform::LogSink log = {});

  Result<CurseForgeFileData> fetch_file_info(std::uint32_t mod_id, std::uint32_t file_id) const;
  Result<CurseForgeModData> fetch_project_info(std::uint32_t mod_id) const;
  // The file's "downloadUrl", else the download-address request, else the CDN address.
  Result<std::string> resolve_file_url(const CurseForgeFileData& file, std::uint32_t mod_id,
                                       std::uint32_t file_id) const;
  // The project of a file through the files lookup; none when no element names one.
  Result<std::optional<std::uint32_t>> lookup_project_of_file(std::uint32_t file_id) const;
  // The project id whose slug (else name) matches `slug` after normalising.
  Result<std::uint32_t> search_project(std::string_view slug) const;
  // The download address of the requested pack file.
  Result<std::string> resolve_download(const CurseForgeDownloadRequest& request) const;

 private:
  struct Exchange;
  Exchange exchange(const std::string& url, const std::optional<std::string>& post_body) const;
  void log(std::string line) const;
  // A text that quotes the server, with the key hidden in every form a server may echo it in.
  std::string redacted(std::string_view text) const;
  // The first kQuotedBodyLimit bytes of an answer's body, trimmed, cut only after the key is
  // hidden so a cut never leaves part of it.
  std::string quoted_body(std::string_view body) const;

  const core::HttpClient& client_;
  std::string api_base_;
  std::string cdn_base_;
  std::string key_;
  platform::LogSink log_;
};

// The API with a key that has passed check_curseforge_api_key, or that check's error.
Result<CurseForgeApi> make_curseforge_api(const core::HttpClient& client, std::string api_base, std::string cdn_base,
                                          std::string key, platform::LogSink log = {});

}  // namespace vornic::packs
