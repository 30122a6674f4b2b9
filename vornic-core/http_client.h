#pragma once
// HTTP clients, one object per purpose: each carries its user agent, time-outs, redirect limit
// and, where addresses come from outside, the URL policy that every redirect hop must pass.
// Transfers speak only http and https. Documents (get, get_text, head) are held to the whole-
// request time-out; file bodies (download.h) fail when they stall for `stall_timeout`, or when
// the transfers of their client together stay below the minimum speed for its whole window.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"

namespace vornic::core {

namespace internal {
class LinkMeter;
}

// Checks one address and returns the form to request, or an error whose message is shown as is.
using UrlPolicy = std::function<Result<std::string>(std::string_view url)>;

struct HttpHeader {
  std::string name;
  std::string value;
};

// A file body fails when the transfers of its client together move less than this many bytes per
// second, averaged over the window (one that has not yet run a whole window is left alone): a
// server that drips bytes would otherwise hold a download (and the instance it fills) for ever,
// while downloads sharing a slow but live link still finish, each however small its share. The
// curl fallback, one transfer, holds its transfer to the same floor on its own.
inline constexpr std::uint64_t kMinFileSpeedBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kMinFileSpeedWindow{60};

// Large enough for any API answer the launcher reads; an answer past it is not one.
inline constexpr std::uint64_t kDefaultMaxDocumentBytes = 10 * 1024 * 1024;

struct HttpClientSettings {
  std::string user_agent;                        // empty: no User-Agent header
  std::chrono::milliseconds connect_timeout{0};  // zero: none
  std::chrono::milliseconds request_timeout{0};  // whole document request; zero: none
  std::chrono::milliseconds stall_timeout{0};    // file body without progress; zero: never
  // File bodies only, judged on every transfer of the client together; a zero speed or window: no
  // minimum. Documents keep their whole-request limit.
  std::uint64_t min_speed_bytes_per_second = kMinFileSpeedBytesPerSecond;
  std::chrono::seconds min_speed_window = kMinFileSpeedWindow;
  long max_redirects = 10;
  // Bodies that get, post and head hold in memory fail beyond this many bytes ("Response body
  // exceeds limit: {n} > {cap}"); zero: no cap. File bodies (download.h) are not affected.
  std::uint64_t max_document_bytes = kDefaultMaxDocumentBytes;
  // When set, redirects are followed by our code and every hop (the first address too) must
  // pass it; otherwise the transfer library follows them itself.
  UrlPolicy url_policy;
  // False: no Accept-Encoding is sent and bodies arrive exactly as sent, so a size cap on the
  // body measures the bytes that crossed the wire, not what they would inflate to.
  bool decode_content = true;
  std::chrono::seconds tcp_keepalive{0};            // zero: off
  std::chrono::seconds idle_connection_timeout{0};  // zero: the library's default
};

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;  // of the final response, in order
  std::string body;
  std::string url;  // the address that answered, after redirects

  // First value of a header, compared ignoring case; empty when absent.
  std::string header(std::string_view name) const;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientSettings settings);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpClientSettings& settings() const { return settings_; }

  // GET into memory; the response comes back whatever its status. Fails (Network, Policy,
  // Cancelled) only when no complete response arrives, or (Checksum) when its body passes
  // max_document_bytes.
  Result<HttpResponse> get(std::string_view url, std::span<const HttpHeader> headers = {},
                           std::stop_token stop = {}) const;
  Result<HttpResponse> head(std::string_view url, std::span<const HttpHeader> headers = {},
                            std::stop_token stop = {}) const;
  // POST `body` into memory (its Content-Type goes among `headers`); the response comes back
  // whatever its status, as with get(). Never retried: the server may have acted on it.
  Result<HttpResponse> post(std::string_view url, std::string body, std::span<const HttpHeader> headers = {},
                            std::stop_token stop = {}) const;
  // The body of a 2xx answer; another status fails (HttpStatus) with "HTTP 404 Not Found for {url}".
  Result<std::string> get_text(std::string_view url, std::span<const HttpHeader> headers = {},
                               std::stop_token stop = {}) const;

  // The transfer library's share handle (DNS cache and TLS sessions shared by every request).
  void* share_handle() const;
  // What every transfer of this client moved over the minimum-speed window (the transfer loop's).
  internal::LinkMeter& link_meter() const;

 private:
  struct Share;
  HttpClientSettings settings_;
  std::unique_ptr<Share> share_;
  std::unique_ptr<internal::LinkMeter> link_meter_;
};

// The launch URL policy as a client applies it: https anywhere, plain http only to this machine;
// the request goes to the normalised form.
Result<std::string> check_launch_download_url(std::string_view url);
// The same for validate_download_url (pack files) and validate_request_url (documents and APIs).
Result<std::string> check_download_url(std::string_view url);
Result<std::string> check_request_url(std::string_view url);

// The settings of the client the game-launching code uses for everything; every hop of its
// requests passes validate_launch_download_url.
HttpClientSettings shared_http_client_settings();
// The settings of the launcher's own client for launch-time downloads: a desktop browser's user
// agent, at most 10 redirects, no time-outs (only the minimum speed), the given policy on every hop.
HttpClientSettings launcher_download_client_settings(UrlPolicy policy);

}  // namespace vornic::core
