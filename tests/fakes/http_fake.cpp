#include "tests/fakes/http_fake.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>

namespace vornic::fakes {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

FakeResponse redirect_to(std::string location, int status) {
  FakeResponse r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

FakeResponse status_only(int status, std::string body) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

std::string LoggedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return {};
}

struct FakeHttpServer::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string host;

  mutable std::mutex mutex;
  std::condition_variable_any wake;  // stalls and holds wait here; stop() notifies
  bool stopping = false;
  std::map<std::string, std::vector<FakeResponse>, std::less<>> routes;
  std::map<std::string, std::size_t, std::less<>> served;  // answers given per path
  std::vector<LoggedRequest> log;
  std::size_t in_flight = 0;
  std::size_t max_in_flight = 0;
  bool hold_reached = false;  // a held route's count was reached once: hold nothing more

  // Waits up to `d` (forever when `forever`); returns false when the server is stopping.
  bool pause(std::chrono::milliseconds d, bool forever) {
    std::unique_lock lock(mutex);
    if (forever) {
      wake.wait(lock, [&] { return stopping; });
    } else {
      wake.wait_for(lock, d, [&] { return stopping; });
    }
    return !stopping;
  }

  FakeResponse pick(const std::string& path) {
    std::lock_guard lock(mutex);
    auto it = routes.find(path);
    if (it == routes.end() || it->second.empty()) return status_only(404, "not found");
    std::size_t n = served[path]++;
    return it->second[std::min(n, it->second.size() - 1)];
  }

  // Counts a request as in flight until its last body byte goes out (or the last copy is gone:
  // the handler holds one, and a body provider holds another). Ending the count before that byte
  // is written matters: a client that has the whole answer may send its next request at once,
  // before this server's thread returns.
  struct InFlight {
    explicit InFlight(State* s) : state(s) {}
    ~InFlight() { end(); }
    void end();
    State* state;
    std::atomic<bool> ended{false};
  };

  void handle(const httplib::Request& req, httplib::Response& res);
};

void FakeHttpServer::State::InFlight::end() {
  if (ended.exchange(true)) return;
  std::lock_guard lock(state->mutex);
  --state->in_flight;
  state->wake.notify_all();
}

void FakeHttpServer::State::handle(const httplib::Request& req, httplib::Response& res) {
  std::shared_ptr<InFlight> guard;
  {
    std::lock_guard lock(mutex);
    LoggedRequest entry{req.method, req.path, {}, std::chrono::steady_clock::now(), {}, req.body};
    if (auto q = req.target.find('?'); q != std::string::npos) entry.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) entry.headers.emplace_back(k, v);
    log.push_back(std::move(entry));
    ++in_flight;
    max_in_flight = std::max(max_in_flight, in_flight);
    wake.notify_all();
  }
  guard = std::make_shared<InFlight>(this);
  FakeResponse r = pick(req.path);
  if (r.held_by && !r.held_by->pass()) return;

  if (r.hold_until_in_flight > 0) {
    std::unique_lock lock(mutex);
    wake.wait_for(lock, r.hold_limit, [&] {
      if (in_flight >= r.hold_until_in_flight) hold_reached = true;
      return stopping || hold_reached;
    });
  }
  if (r.delay_before.count() > 0 && !pause(r.delay_before, false)) return;

  res.status = r.status;
  for (const auto& [k, v] : r.headers) res.set_header(k, v);
  if (r.body.empty() && !r.declared_length && !r.chunked) return;

  auto body = std::make_shared<std::string>(std::move(r.body));
  std::size_t limit = r.truncate_after.value_or(body->size());
  limit = std::min(limit, body->size());
  auto send = [this, body, limit, r, guard](std::size_t offset, httplib::DataSink& sink) {
    if (offset >= limit) return false;  // a short body: drop the connection
    if (r.stall_at && offset >= *r.stall_at) {
      bool forever = r.stall_for.count() == 0;
      if (!pause(r.stall_for, forever)) return false;
    }
    std::size_t n = limit - offset;
    if (r.stall_at && offset < *r.stall_at) n = std::min(n, *r.stall_at - offset);
    if (r.shared_link) {
      n = std::min(n, r.chunk_size > 0 ? r.chunk_size : std::size_t{1024});
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(r.shared_link->reserve(n) -
                                                               std::chrono::steady_clock::now());
      if (wait.count() > 0 && !pause(wait, false)) return false;
    } else if (r.chunk_size > 0) {
      n = std::min(n, r.chunk_size);
      if (offset > 0 && !pause(r.chunk_interval, false)) return false;
    }
    if (offset + n >= limit) guard->end();
    return sink.write(body->data() + offset, n);
  };
  const char* type = "application/octet-stream";
  if (r.chunked) {
    res.set_chunked_content_provider(type, [send, limit](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= limit) {
        sink.done();
        return true;
      }
      return send(offset, sink);
    });
    return;
  }
  std::size_t declared = r.declared_length.value_or(body->size());
  res.set_content_provider(declared, type,
                           [send](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             return send(offset, sink);
                           });
}

FakeHttpServer::FakeHttpServer(std::string host) : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->host = std::move(host);
  s->server.set_keep_alive_timeout(2);
  s->server.Get(".*", [s](const httplib::Request& req, httplib::Response& res) { s->handle(req, res); });
  s->server.Post(".*", [s](const httplib::Request& req, httplib::Response& res) { s->handle(req, res); });
  int listen_fd = -1;
  s->server.set_socket_options([&listen_fd](socket_t sock) {
    httplib::default_socket_options(sock);
    listen_fd = sock;
  });
  s->port = s->server.bind_to_any_port(s->host);
  if (s->port <= 0) throw std::runtime_error("fake HTTP server could not bind to " + s->host);
  // The library listens with a backlog of 5; a burst of 50 connections would then wait for SYN
  // retries. Listening again on the same socket raises the backlog.
  if (listen_fd >= 0) ::listen(listen_fd, 1024);
  // The accept loop begins only once its workers exist, and starting 128 threads takes a while on
  // a loaded machine or under a race checker: the first requests would wait that long for their
  // answers. Start them here, so the server answers at once when the constructor returns.
  auto* workers = new httplib::ThreadPool(128);
  s->server.new_task_queue = [workers] { return workers; };
  s->thread = std::thread([s] { s->server.listen_after_bind(); });
  // stop() only reaches a server whose accept loop has begun; wait for it so that a server
  // destroyed at once still ends.
  while (!s->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() { stop(); }

void FakeHttpServer::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    for (auto& [path, responses] : state_->routes) {
      for (FakeResponse& r : responses) {
        if (r.held_by) r.held_by->abandon();
      }
    }
  }
  state_->wake.notify_all();
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::string FakeHttpServer::base_url() const {
  return "http://" + state_->host + ":" + std::to_string(state_->port);
}

std::string FakeHttpServer::url(std::string_view path) const { return base_url() + std::string(path); }

int FakeHttpServer::port() const { return state_->port; }

void FakeHttpServer::route(std::string path, FakeResponse response) {
  route_sequence(std::move(path), {std::move(response)});
}

void FakeHttpServer::route_sequence(std::string path, std::vector<FakeResponse> responses) {
  std::lock_guard lock(state_->mutex);
  state_->served.erase(path);
  state_->routes[std::move(path)] = std::move(responses);
}

void FakeHttpServer::hold_route(std::string_view path, std::shared_ptr<ResponseHold> hold) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->routes.find(path);
  if (it == state_->routes.end()) return;
  for (FakeResponse& r : it->second) r.held_by = hold;
}

std::vector<LoggedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

std::size_t FakeHttpServer::request_count(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(std::count_if(state_->log.begin(), state_->log.end(),
                                                [&](const LoggedRequest& r) { return r.path == path; }));
}

std::size_t FakeHttpServer::max_in_flight() const {
  std::lock_guard lock(state_->mutex);
  return state_->max_in_flight;
}

std::size_t FakeHttpServer::in_flight() const {
  std::lock_guard lock(state_->mutex);
  return state_->in_flight;
}

}  // namespace vornic::fakes

namespace vornic::fakes {

bool FakeHttpServer::wait_until_in_flight(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->wake.wait_for(lock, limit, [&] { return state_->in_flight >= n; });
}

}  // namespace vornic::fakes
