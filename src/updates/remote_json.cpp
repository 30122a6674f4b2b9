/*
 * Fetches JSON from a validated address and returns it as nlohmann JSON, or returns text errors
 * for the page. A size validator caps the body while it is read. The body is then decoded to UTF-8
 * by its Content-Type charset and checked against the cap again. After that it is judged by HTTP
 * status, and only then parsed.
 */
#include "src/updates/remote_json.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "src/updates/build_version.h"
#include "vornic-core/download.h"
#include "vornic-core/http_status.h"
#include "vornic-core/json.h"
#include "vornic-core/text.h"
#include "vornic-core/transfer_detail.h"
#include "vornic-core/url_policy.h"
#include "vornic-core/utf8.h"
#include "vornic-core/validator.h"

namespace quenvar::updates {
namespace core = vornic::core;

namespace {

constexpr std::string_view kTooLarge = "Remote JSON response is too large";
constexpr std::string_view kExceeded = "Remote JSON response exceeded size limit";

// The cap's text: which of the two limits was hit.
std::string cap_text(core::SizeCapBreach breach, std::uint64_t) {
  // The byte count passed in is ignored; only the breach kind picks the text.
  return std::string(breach == core::SizeCapBreach::Declared ? kTooLarge : kExceeded);
}

// The charset parameter of a Content-Type value, lower-cased; empty when none.
std::string charset_of(const std::string& content_type) {
  std::string ct = core::ascii_lower(content_type);
  auto pos = ct.find("charset=");
  if (pos == std::string::npos) return {};
  // Everything after the first "charset=" up to the next ';' is trimmed and unquoted, so
  // "text/html; Charset=\"GBK\"; x=1" gives "gbk".
  std::string value = ct.substr(pos + 8);
  value = value.substr(0, value.find(';'));
  value = core::trimmed_ascii(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

// Converts with iconv; nullopt when the charset is unknown. Undecodable bytes become U+FFFD.
std::optional<std::string> convert_to_utf8(const std::string& body, const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  // An unknown charset sends the caller back to lossy UTF-8 decoding.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  std::vector<char> buffer(16384);
  char* in = const_cast<char*>(body.data());
  std::size_t in_left = body.size();
  while (in_left > 0) {
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    // What iconv wrote before it stopped is kept. E2BIG only means the buffer filled, and the next
    // pass starts with a fresh one.
    out.append(buffer.data(), buffer.size() - dst_left);
    // Any other stop emits one U+FFFD, skips a single input byte and resumes. Two bad bytes in a
    // row therefore give two replacement characters.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

// The body as text in the charset the Content-Type names (UTF-8 when none); bytes that do not
// decode become U+FFFD.
std::string decode_body_text(const std::string& body, const std::string& content_type) {
  std::string charset = charset_of(content_type);
  // An absent charset and both spellings of UTF-8 go straight to lossy UTF-8 decoding, without
  // iconv.
  if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
    if (auto text = convert_to_utf8(body, charset)) return *text;
  }
  return vornic::core::lossy_utf8(body);
}

}  // namespace

core::HttpClientSettings remote_json_client_settings() {
  core::HttpClientSettings s;
  s.user_agent = std::string(kLauncherUserAgent);
  s.max_redirects = 10;
  s.request_timeout = std::chrono::seconds(10);
  s.decode_content = false;
  s.url_policy = core::check_request_url;
  return s;
}

CommandResult fetch_remote_json(const core::HttpClient& client, const std::string& url) {
  auto checked = core::validate_request_url(url);
  if (!checked) return tl::unexpected(checked.error().message);
  // The request uses the checked URL's href, while the error texts below quote the caller's url as
  // given.
  core::Request request{checked->href(), {{"Accept", "application/json"}}};
  core::MemorySink sink;
  // Stops the read once the cap is passed.
  core::SizeCapValidator cap(kRemoteJsonLimit, cap_text);
  core::Validator* validators[] = {&cap};
  core::TransferReport report;
  std::vector<core::HttpHeader> headers;
  auto done = core::fetch_document(client, request, sink, validators, {}, &report, &headers);
  if (!done) {
    // A cap breach outranks the transport error it caused, so the page sees the size text.
    if (cap.breach()) return tl::unexpected(cap_text(*cap.breach(), 0));
    // The text names the address once: the transport's own lead-in that names it again goes.
    bool while_reading = done.error().message.starts_with("reading the response");
    std::string detail = core::transfer_failure_detail(done.error(), request.url);
    if (while_reading && done.error().kind == core::ErrorKind::Network) {
      return tl::unexpected(fmt::format("读取 {} 响应失败: {}", url, detail));
    }
    return tl::unexpected(fmt::format("请求 {} 失败: {}", url, detail));
  }
  std::string content_type;
  for (const auto& h : headers) {
    if (core::ascii_iequals(h.name, "content-type")) {
      content_type = h.value;
      break;
    }
  }
  std::string text = decode_body_text(sink.data(), content_type);
  // Decoding can grow the body, since each undecodable byte becomes three bytes of U+FFFD. A body
  // under kRemoteJsonLimit can therefore exceed it as text.
  if (text.size() > kRemoteJsonLimit) return tl::unexpected(std::string(kExceeded));
  // A non-success status is an error even when the body is valid JSON. The body's leading text is
  // quoted when anything remains after trimming.
  if (!core::is_success_status(report.status)) {
    std::string body = core::trimmed_ascii(text);
    std::string status = core::status_text(report.status);
    if (body.empty()) return tl::unexpected(fmt::format("请求 {} 失败，HTTP {}", url, status));
    return tl::unexpected(fmt::format("请求 {} 失败，HTTP {}：{}", url, status, core::leading_text(body)));
  }
  auto doc = vornic::core::json::parse(text);
  if (!doc) return tl::unexpected(fmt::format("解析 {} 的 JSON 失败: {}", url, doc.error().message));
  return doc->to_nlohmann();
}

}  // namespace quenvar::updates
