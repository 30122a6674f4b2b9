#pragma once
// A loopback HTTP server that tests configure per case: routes with canned answers, redirects,
// broken bodies (truncated, wrong Content-Length), stalls, slow bodies and a slow link several
// bodies share, a request log and a gauge of how many requests were in flight at once.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fakes/response_hold.h"
#include "tests/fakes/shared_link.h"

namespace vornic::fakes {

// One canned answer. The defaults give "200 OK" with the body and its true Content-Length.
struct FakeResponse {
  FakeResponse(int status_code = 200, std::string body_text = {})
      : status(status_code), body(std::move(body_text)) {}

  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // Content-Length sent instead of the body's size; the connection closes after the body.
  std::optional<std::size_t> declared_length;
  // Sends only this many body bytes (with the full Content-Length), then drops the connection.
  std::optional<std::size_t> truncate_after;
  // Sends the body without Content-Length (chunked transfer coding).
  bool chunked = false;
  // Waits this long before answering at all.
  std::chrono::milliseconds delay_before{0};
  // After this many body bytes, stops sending for `stall_for` (forever when zero) while keeping
  // the connection open; the server's stop ends the stall.
  std::optional<std::size_t> stall_at;
  std::chrono::milliseconds stall_for{0};
  // A slow but live body: `chunk_size` bytes every `chunk_interval`.
  std::size_t chunk_size = 0;
  std::chrono::milliseconds chunk_interval{0};
  // A body on a slow link it shares with the other answers that name it: `chunk_size` bytes (1024
  // when zero) at a time, as the link's rate allows; `chunk_interval` is not used then.
  std::shared_ptr<SharedLink> shared_link;
  // Holds the answer until this many requests are in flight at once, so a test sees a client's
  // concurrency climb to its limit however slow the machine; from then on the server holds no
  // answer (the rest of a batch passes). Pair it with `delay_before`, which keeps the released
  // answers in flight a while, to see a client that allows more push the gauge past it. Only a
  // client that never gets that far waits out `hold_limit`.
  std::size_t hold_until_in_flight = 0;
  std::chrono::milliseconds hold_limit{60000};
  // Holds the answer until the test releases it (or the server stops: then no answer at all).
  std::shared_ptr<ResponseHold> held_by;
};

FakeResponse redirect_to(std::string location, int status = 302);
FakeResponse status_only(int status, std::string body = {});

struct LoggedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::steady_clock::time_point time;
  std::string query;  // the query string without "?", as sent
  std::string body;   // request body (POST)

  std::string header(std::string_view name) const;  // first value, case-insensitive; "" if none
};

class FakeHttpServer {
 public:
  // Listens on `host` (a loopback address such as 127.0.0.1 or 127.0.0.2) on a port the system
  // picks; a pool of 128 workers serves it. GET and POST requests are both routed by path.
  explicit FakeHttpServer(std::string host = "127.0.0.1");
  ~FakeHttpServer();  // stops the server, ending stalls and holds (also `held_by`) at once
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  std::string base_url() const;  // "http://HOST:PORT"
  std::string url(std::string_view path) const;
  int port() const;

  // Every request for `path` (GET or POST) gets `response`. Unknown paths answer 404.
  void route(std::string path, FakeResponse response);
  // Requests for `path` get the answers in turn; the last one repeats.
  void route_sequence(std::string path, std::vector<FakeResponse> responses);
  // The answers already routed for `path` wait for `hold` from now on.
  void hold_route(std::string_view path, std::shared_ptr<ResponseHold> hold);

  std::vector<LoggedRequest> requests() const;
  std::size_t request_count(std::string_view path) const;
  std::size_t max_in_flight() const;
  std::size_t in_flight() const;
  // Waits until at least `n` requests are in flight (true) or `limit` passes (false).
  bool wait_until_in_flight(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vornic::fakes
