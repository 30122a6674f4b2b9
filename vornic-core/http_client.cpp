#include "vornic-core/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "vornic-core/http_status.h"
#include "vornic-core/internal/link_meter.h"
#include "vornic-core/internal/transfer_engine.h"
#include "vornic-core/text.h"
#include "vornic-core/url_policy.h"

namespace vornic::core {

namespace {

bool curl_ready() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

}  // namespace

// DNS answers and TLS sessions shared by every request of one client. Connections are not
// shared across threads (the transfer library does not support that); each transfer loop keeps
// its own pool, so a batch reuses connections across its files.
struct HttpClient::Share {
  CURLSH* handle = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Share() {
    handle = curl_share_init();
    if (handle == nullptr) return;
    curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Share() {
    if (handle != nullptr) curl_share_cleanup(handle);
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

std::string HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (ascii_iequals(h.name, name)) return h.value;
  }
  return {};
}

HttpClient::HttpClient(HttpClientSettings settings)
    : settings_(std::move(settings)), link_meter_(std::make_unique<internal::LinkMeter>(settings_.min_speed_window)) {
  if (curl_ready()) share_ = std::make_unique<Share>();
}

HttpClient::~HttpClient() = default;

void* HttpClient::share_handle() const { return share_ ? share_->handle : nullptr; }

internal::LinkMeter& HttpClient::link_meter() const { return *link_meter_; }

namespace {

Result<HttpResponse> fetch_document(const HttpClient& client, std::string_view url,
                                    std::span<const HttpHeader> headers, bool is_head, std::stop_token stop,
                                    const std::string* post_body = nullptr) {
  Request request{std::string(url), {headers.begin(), headers.end()}};
  MemorySink sink(client.settings().max_document_bytes);
  TransferReport report;
  HttpResponse response;
  internal::TransferJob job;
  job.request = &request;
  job.sink = &sink;
  job.report = &report;
  job.is_document = true;
  job.is_head = is_head;
  job.post_body = post_body;
  job.response_headers = &response.headers;
  auto results = internal::run_transfers(client, std::span(&job, 1), internal::EngineOptions{}, stop);
  if (!results) return tl::unexpected(results.error());
  if (!(*results)[0]) return tl::unexpected((*results)[0].error());
  response.status = report.status;
  response.url = report.url;
  response.body = sink.take();
  return response;
}

}  // namespace

Result<HttpResponse> HttpClient::get(std::string_view url, std::span<const HttpHeader> headers,
                                     std::stop_token stop) const {
  return fetch_document(*this, url, headers, false, stop);
}

Result<HttpResponse> HttpClient::post(std::string_view url, std::string body, std::span<const HttpHeader> headers,
                                      std::stop_token stop) const {
  return fetch_document(*this, url, headers, false, stop, &body);
}

Result<HttpResponse> HttpClient::head(std::string_view url, std::span<const HttpHeader> headers,
                                      std::stop_token stop) const {
  return fetch_document(*this, url, headers, true, stop);
}

Result<std::string> HttpClient::get_text(std::string_view url, std::span<const HttpHeader> headers,
                                         std::stop_token stop) const {
  auto response = get(url, headers, stop);
  if (!response) return tl::unexpected(response.error());
  if (!is_success_status(response->status)) {
    return fail(ErrorKind::HttpStatus, fmt::format("HTTP {} for {}", status_text(response->status), url));
  }
  return std::move(response->body);
}

Result<std::string> check_launch_download_url(std::string_view url) {
  return validate_launch_download_url(url).map([](const Url& checked) { return checked.href(); });
}

Result<std::string> check_download_url(std::string_view url) {
  return validate_download_url(url).map([](const Url& checked) { return checked.href(); });
}

Result<std::string> check_request_url(std::string_view url) {
  return validate_request_url(url).map([](const Url& checked) { return checked.href(); });
}

HttpClientSettings shared_http_client_settings() {
  HttpClientSettings s;
  // Game files and documents come from addresses in downloaded documents: every hop must pass.
  s.url_policy = check_launch_download_url;
  s.connect_timeout = std::chrono::seconds(5);
  s.request_timeout = std::chrono::seconds(60);
  s.stall_timeout = std::chrono::seconds(60);
  s.max_redirects = 10;
  s.tcp_keepalive = std::chrono::seconds(60);
  s.idle_connection_timeout = std::chrono::seconds(90);
  return s;
}

HttpClientSettings launcher_download_client_settings(UrlPolicy policy) {
  HttpClientSettings s;
  s.user_agent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/124.0.0.0 Safari/537.36";
  s.max_redirects = 10;
  s.url_policy = std::move(policy);
  return s;
}

}  // namespace vornic::core
