/*
 * Runs one TransferJob on its own easy handle for the transfer loop. prepare() resets the state of
 * an attempt or hop, puts the address to the client's URL policy and calls configure() to set
 * every option again. While the handle runs, on_header gathers the response's headers, and at the
 * blank line headers_done() decides whether the body is skipped, is a redirect this code follows,
 * or goes to the sink. on_write then passes body bytes through the validators into the sink.
 * finish() turns the library's code and any error a callback stored into Done, Failed or
 * FollowRedirect; after FollowRedirect, prepare(true) readies the next hop.
 */
#include "vornic-core/internal/transfer_slot.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <fmt/format.h>

#include "vornic-core/http_status.h"
#include "vornic-core/internal/link_meter.h"
#include "vornic-core/text.h"
#include "vornic-core/url.h"

namespace vornic::core::internal {

namespace {

// Passed as CURLOPT_BUFFERSIZE, so one on_write call brings at most 131072 bytes.
constexpr long kBufferSize = 128 * 1024;

// Only these codes become hops this code follows itself; a 300 or 304 with a Location is judged by
// its status like any other answer.
bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// curl_easy_init may return null; the constructor does not check, and prepare() reports it as a
// Network failure instead.
TransferSlot::TransferSlot(const HttpClient& client, TransferJob& job, std::size_t index,
                           const EngineOptions& options)
    : client_(client), job_(job), index_(index), options_(options), easy_(curl_easy_init()) {}

TransferSlot::~TransferSlot() {
  // Aborting here means a slot dropped mid-body, after a stop or an abandoned batch, never leaves
  // its sink half written.
  if (sink_open_) job_.sink->abort();
  curl_slist_free_all(headers_);
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
}

// A new attempt resets the hop count, goes back to the request's own URL and clears the report and
// validators, so a retry counts bytes from zero; with same_attempt, url_ already holds the hop
// that finish() resolved.
Result<void> TransferSlot::prepare(bool same_attempt) {
  if (easy_ == nullptr) return fail(ErrorKind::Network, "cannot create a transfer handle");
  if (!same_attempt) {
    ++attempt_;
    hops_ = 0;
    url_ = job_.request->url;
    if (job_.report != nullptr) *job_.report = TransferReport{};
    for (Validator* v : job_.validators) v->reset();
  }
  // Response state is cleared in both cases, because each hop brings a fresh response.
  error_.reset();
  phase_ = Phase::Headers;
  status_ = 0;
  has_location_ = false;
  is_encoded_ = false;
  content_length_.reset();
  response_headers_.clear();
  // The policy may rewrite the address, and the rewritten form is what gets requested; on refusal
  // the error is also kept in error_ so error() can read it.
  if (const UrlPolicy& policy = client_.settings().url_policy) {
    auto checked = policy(url_);
    if (!checked) {
      error_ = Error{ErrorKind::Policy, checked.error().message};
      return tl::unexpected(*error_);
    }
    url_ = std::move(*checked);
  }
  configure();
  // The stall clock starts now, so time spent connecting counts toward it; request_sent_ stays
  // unset until on_request fires.
  last_progress_ = std::chrono::steady_clock::now();
  request_sent_.reset();
  return {};
}

bool TransferSlot::is_stalled(std::chrono::steady_clock::time_point now) const {
  auto limit = client_.settings().stall_timeout;
  // With a stall_timeout of 30000 ms, a file transfer with no header line and no body byte for
  // more than 30 s is stalled; a limit of zero turns the check off.
  return !job_.is_document && limit.count() > 0 && now - last_progress_ > limit;
}

TransferSlot::Outcome TransferSlot::stalled() {
  auto limit = client_.settings().stall_timeout;
  return fail_with(network_error(fmt::format("no data received for {} ms", limit.count())));
}

// The connect time-out governs until the request is sent; the floor holds from then on.
bool TransferSlot::is_held_to_floor(std::chrono::steady_clock::time_point now) const {
  const HttpClientSettings& s = client_.settings();
  // Needs request_sent_, so connect time is governed only by the connect time-out; with a 20 s
  // window, the floor applies from 20 s after the request went out.
  return !job_.is_document && s.min_speed_bytes_per_second > 0 && s.min_speed_window.count() > 0 &&
         request_sent_ && now - *request_sent_ >= s.min_speed_window;
}

TransferSlot::Outcome TransferSlot::too_slow() {
  const HttpClientSettings& s = client_.settings();
  return fail_with(network_error(fmt::format("less than {} bytes per second for {} s",
                                             s.min_speed_bytes_per_second, s.min_speed_window.count())));
}

// Names the request's original URL, not the current hop, and the wording depends on whether the
// body had begun.
Error TransferSlot::network_error(std::string_view detail) const {
  const std::string& url = job_.request->url;
  return Error{ErrorKind::Network, phase_ == Phase::Body
                                       ? fmt::format("reading the response from {} failed: {}", url, detail)
                                       : fmt::format("request to {} failed: {}", url, detail)};
}

void TransferSlot::configure() {
  const HttpClientSettings& s = client_.settings();
  // curl_easy_reset drops every option of the previous hop or attempt, so each option below must
  // be set again.
  curl_easy_reset(easy_);
  errbuf_[0] = '\0';
  curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
  // Stores this slot on the handle, where CURLINFO_PRIVATE returns it once the handle is done.
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  // Restricts both the first request and any redirect the library follows to http and https.
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // With a policy our code follows redirects, so every hop is checked before it is requested.
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, s.url_policy ? 0L : 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, s.max_redirects);
  if (!s.user_agent.empty()) curl_easy_setopt(easy_, CURLOPT_USERAGENT, s.user_agent.c_str());
  if (s.connect_timeout.count() > 0) {
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
  }
  if (job_.is_document) {
    if (s.request_timeout.count() > 0) {
      curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(s.request_timeout.count()));
    }
  }
  // File bodies have no whole-request limit: a large file on a slow link still finishes, and
  // the transfer loop fails one that stops moving (is_stalled) or whose link keeps moving too
  // slowly to ever finish (is_held_to_floor). The transfer library's own low-speed check is not
  // used: it judges each transfer alone, and many sharing a slow link would each fail it.
  if (s.decode_content) curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
  if (s.tcp_keepalive.count() > 0) {
    // The same number of seconds serves as both the idle time and the probe interval.
    curl_easy_setopt(easy_, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy_, CURLOPT_TCP_KEEPIDLE, static_cast<long>(s.tcp_keepalive.count()));
    curl_easy_setopt(easy_, CURLOPT_TCP_KEEPINTVL, static_cast<long>(s.tcp_keepalive.count()));
  }
  if (s.idle_connection_timeout.count() > 0) {
    curl_easy_setopt(easy_, CURLOPT_MAXAGE_CONN, static_cast<long>(s.idle_connection_timeout.count()));
  }
  if (void* share = client_.share_handle()) curl_easy_setopt(easy_, CURLOPT_SHARE, share);
  // The list is rebuilt on each configure from the request's headers, so the previous one is freed
  // first.
  curl_slist_free_all(headers_);
  headers_ = nullptr;
  for (const HttpHeader& h : job_.request->headers) {
    headers_ = curl_slist_append(headers_, (h.name + ": " + h.value).c_str());
  }
  if (headers_ != nullptr) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  if (job_.is_head) curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
  if (const std::string* body = job_.post_body) {
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    // CURLOPT_POSTFIELDS does not copy the data, so *post_body must outlive the transfer.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body->data());
  }
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &TransferSlot::on_header);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &TransferSlot::on_write);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &TransferSlot::on_request);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
}

// The library calls this just before each request goes out, on a new or a reused connection.
int TransferSlot::on_request(void* p, char*, char*, int, int) {
  auto* self = static_cast<TransferSlot*>(p);
  // A redirect the transfer library follows itself sends a new request: the window starts again.
  self->request_sent_ = std::chrono::steady_clock::now();
  return CURL_PREREQFUNC_OK;
}

// Returning anything other than len aborts the transfer; finish() then reports the error_ stored
// here rather than the library's write error.
std::size_t TransferSlot::on_header(char* data, std::size_t size, std::size_t n, void* p) {
  auto* self = static_cast<TransferSlot*>(p);
  std::size_t len = size * n;
  self->last_progress_ = std::chrono::steady_clock::now();
  std::string_view line(data, len);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a 1xx or a redirect the library follows itself).
    self->phase_ = Phase::Headers;
    self->has_location_ = false;
    self->location_.clear();
    self->is_encoded_ = false;
    self->content_length_.reset();
    self->response_headers_.clear();
    return len;
  }
  // Header lines that follow the body are trailers and are ignored.
  if (self->phase_ != Phase::Headers) return len;  // trailers
  // The blank line ends the headers; returning 0 aborts when headers_done() refuses the response.
  if (trim_ascii(line).empty()) return self->headers_done() ? len : 0;
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  std::string_view name = trim_ascii(line.substr(0, colon));
  std::string_view value = trim_ascii(line.substr(colon + 1));
  if (ascii_iequals(name, "location")) {
    self->has_location_ = true;
    self->location_ = std::string(value);
  }
  if (ascii_iequals(name, "content-encoding") && !ascii_iequals(value, "identity")) self->is_encoded_ = true;
  if (ascii_iequals(name, "content-length")) {
    std::uint64_t v = 0;
    // Only a value that parses whole counts: "1024" is kept, while "1024, 1024" or "-1" leave the
    // length unknown.
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec == std::errc() && end == value.data() + value.size()) self->content_length_ = v;
  }
  self->response_headers_.push_back(HttpHeader{std::string(name), std::string(value)});
  return len;
}

std::size_t TransferSlot::on_write(char* data, std::size_t size, std::size_t n, void* p) {
  auto* self = static_cast<TransferSlot*>(p);
  std::size_t len = size * n;
  self->last_progress_ = std::chrono::steady_clock::now();
  // Every received byte, including the bodies of redirects, counts as progress and goes to the
  // client-wide link meter that the floor check judges.
  self->client_.link_meter().add(len, self->last_progress_);
  if (self->phase_ != Phase::Body) return len;  // bodies of redirects and interim answers
  return self->accept_chunk(data, len) ? len : 0;
}

// With a policy, a 302 with a Location becomes Redirect and its body is skipped. Without a policy
// the library follows the redirect itself, so the phase is Ignore. With a policy, a 300 with a
// Location falls through and fails a file on its status.
bool TransferSlot::headers_done() {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  status_ = code;
  if (job_.report != nullptr) {
    job_.report->status = status_;
    job_.report->url = url_;
  }
  // Interim 1xx answers are skipped; the next status line resets the state for the real response.
  if (status_ < 200) {
    phase_ = Phase::Ignore;
    return true;
  }
  if (status_ >= 300 && status_ < 400 && has_location_) {
    bool ours = static_cast<bool>(client_.settings().url_policy) && is_redirect_status(status_);
    phase_ = ours ? Phase::Redirect : Phase::Ignore;
    if (ours || client_.settings().url_policy == nullptr) return true;
  }
  // Documents accept any status and hand their headers to the caller; files stop before the sink
  // is opened.
  if (!job_.is_document) {
    if (!is_success_status(status_)) {
      error_ = Error{ErrorKind::HttpStatus,
                     fmt::format("HTTP {} for {}", status_text(status_), job_.request->url)};
      return false;
    }
  } else if (job_.response_headers != nullptr) {
    *job_.response_headers = response_headers_;
  }
  if (job_.report != nullptr) job_.report->body_started = true;
  // Without decoding the declared length is the body's even when the server encoded it.
  bool length_is_body = !is_encoded_ || !client_.settings().decode_content;
  if (content_length_ && length_is_body) {
    for (Validator* v : job_.validators) {
      if (auto r = v->check_declared_length(*content_length_); !r) {
        error_ = r.error();
        return false;
      }
    }
  }
  // The sink opens only after the status and the length have passed, so a refused response never
  // creates sink output.
  if (auto r = job_.sink->open(); !r) {
    error_ = r.error();
    return false;
  }
  sink_open_ = true;
  phase_ = Phase::Body;
  return true;
}

// Validators see each chunk before the sink; the first failure stops both, and on_write's 0 aborts
// the transfer.
bool TransferSlot::accept_chunk(const char* data, std::size_t size) {
  std::span<const std::byte> chunk(reinterpret_cast<const std::byte*>(data), size);
  for (Validator* v : job_.validators) {
    if (auto r = v->update(chunk); !r) {
      error_ = r.error();
      return false;
    }
  }
  if (auto r = job_.sink->write(chunk); !r) {
    error_ = r.error();
    return false;
  }
  if (job_.report != nullptr) job_.report->bytes += size;
  if (options_.on_progress) options_.on_progress(index_, size);
  return true;
}

TransferSlot::Outcome TransferSlot::finish(CURLcode code) {
  // An error a callback stored wins over the library's code, which is only a generic write error
  // in that case.
  if (error_) return fail_with(*error_);
  if (code != CURLE_OK) {
    std::string detail = errbuf_[0] != '\0' ? std::string(errbuf_) : curl_easy_strerror(code);
    return fail_with(network_error(detail));
  }
  if (phase_ == Phase::Redirect) {
    // Hops are counted per attempt: with max_redirects 5, the sixth Location fails.
    if (++hops_ > client_.settings().max_redirects) {
      return fail_with(Error{ErrorKind::Network,
                             fmt::format("request to {} failed: more than {} redirects", job_.request->url,
                                         client_.settings().max_redirects)});
    }
    // The next hop is resolved against the current address; prepare() puts it to the policy.
    auto base = parse_url(url_);
    // When either the current address or the Location does not parse, the raw Location text is
    // used, and prepare() puts it to the policy.
    auto next = base ? parse_url(location_, &*base) : base;
    url_ = next ? next->href() : location_;
    return Outcome::FollowRedirect;
  }
  if (auto r = complete(); !r) return fail_with(r.error());
  return Outcome::Done;
}

Result<void> TransferSlot::complete() {
  if (!job_.is_document && !is_success_status(status_)) {
    return fail(ErrorKind::HttpStatus, fmt::format("HTTP {} for {}", status_text(status_), job_.request->url));
  }
  // Opens the sink here when headers_done() never did, so a finished item still ends with a
  // committed sink.
  if (!sink_open_) {
    if (auto r = job_.sink->open(); !r) return r;
    sink_open_ = true;
  }
  for (Validator* v : job_.validators) {
    if (auto r = v->finish(); !r) return r;
  }
  // The flag is cleared before commit, so a failing commit is never aborted afterwards by cancel()
  // or the destructor.
  sink_open_ = false;
  return job_.sink->commit();
}

TransferSlot::Outcome TransferSlot::fail_with(Error error) {
  cancel(std::move(error));
  return Outcome::Failed;
}

void TransferSlot::cancel(Error error) {
  if (sink_open_) job_.sink->abort();
  sink_open_ = false;
  error_ = std::move(error);
}

}  // namespace vornic::core::internal
