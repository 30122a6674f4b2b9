#include "vornic-core/http_client.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>

#include "tests/fakes/http_fake.h"
#include "vornic-core/download.h"

namespace vornic::core {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

// A stand-in for the launcher's URL policy: https anywhere, plain http only to 127.0.0.1.
// It records every address it was asked about.
struct RecordingPolicy {
  std::shared_ptr<std::vector<std::string>> seen = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

  UrlPolicy policy() const {
    return [seen = seen, mutex = mutex](std::string_view url) -> Result<std::string> {
      std::lock_guard lock(*mutex);
      seen->emplace_back(url);
      if (url.starts_with("https://") || url.starts_with("http://127.0.0.1")) return std::string(url);
      return fail(ErrorKind::Policy, "Plain HTTP launcher downloads are only allowed for localhost");
    };
  }
};

HttpClientSettings settings_with(UrlPolicy policy) {
  HttpClientSettings s;
  s.connect_timeout = 5s;
  s.request_timeout = 5s;
  s.stall_timeout = 5s;
  s.max_redirects = 10;
  s.url_policy = std::move(policy);
  return s;
}

// Routes /r0 -> /r1 -> ... -> /r{n} and /r{n} answers "arrived".
void redirect_chain(fakes::FakeHttpServer& server, int n) {
  for (int i = 0; i < n; ++i) {
    server.route("/r" + std::to_string(i), fakes::redirect_to("/r" + std::to_string(i + 1)));
  }
  server.route("/r" + std::to_string(n), FakeResponse{200, "arrived"});
}

TEST(HttpClient, EveryRedirectHopPassesThePolicy) {
  struct Case {
    std::string_view name;
    std::string location;  // where /start redirects
    bool stored;
    std::string_view message;
  };
  const Case cases[] = {
      {"relative_location_on_loopback", "/end", true, ""},
      {"plain_http_elsewhere_is_refused", "http://files.example.invalid/lib.jar", false,
       "Plain HTTP launcher downloads are only allowed for localhost"},
      {"other_scheme_is_refused", "ftp://127.0.0.2/lib.jar", false,
       "Plain HTTP launcher downloads are only allowed for localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer server;
    server.route("/start", fakes::redirect_to(c.location));
    server.route("/end", FakeResponse{200, "arrived"});
    RecordingPolicy recorder;
    HttpClient client(settings_with(recorder.policy()));
    MemorySink sink;
    auto r = download(client, Request{server.url("/start"), {}}, sink, {});
    EXPECT_EQ(r.has_value(), c.stored);
    if (c.stored) {
      EXPECT_EQ(sink.data(), "arrived");
      EXPECT_EQ(*recorder.seen, (std::vector<std::string>{server.url("/start"), server.url("/end")}));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, ErrorKind::Policy);
      EXPECT_EQ(r.error().message, c.message);
      EXPECT_EQ(recorder.seen->back(), c.location) << "the refused hop was checked, not requested";
    }
  }
}

TEST(HttpClient, RedirectLimitHoldsWithAndWithoutPolicy) {
  struct Case {
    std::string_view name;
    bool with_policy;
    int hops;
    bool arrives;
  };
  const Case cases[] = {
      {"ten_hops_ours", true, 10, true},
      {"eleven_hops_ours", true, 11, false},
      {"ten_hops_library", false, 10, true},
      {"eleven_hops_library", false, 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer server;
    redirect_chain(server, c.hops);
    RecordingPolicy recorder;
    HttpClient client(settings_with(c.with_policy ? recorder.policy() : UrlPolicy{}));
    MemorySink sink;
    auto r = download(client, Request{server.url("/r0"), {}}, sink, {});
    EXPECT_EQ(r.has_value(), c.arrives) << (r ? "" : r.error().message);
    if (!c.arrives) {
      EXPECT_EQ(r.error().kind, ErrorKind::Network);
      EXPECT_EQ(server.request_count("/r11"), 0u) << "the hop past the limit is never requested";
    }
  }
}

TEST(HttpClient, TransfersSpeakOnlyHttpAndHttps) {
  fakes::FakeHttpServer server;
  server.route("/start", fakes::redirect_to("file:///etc/hostname"));
  HttpClient client(settings_with({}));
  MemorySink sink;
  auto r = download(client, Request{server.url("/start"), {}}, sink, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Network);
  EXPECT_EQ(sink.data(), "");
  EXPECT_FALSE(client.get("file:///etc/hostname"));
}

TEST(HttpClient, DocumentsComeBackWhateverTheStatus) {
  struct Case {
    std::string_view name;
    FakeResponse response;
    bool text_ok;
    std::string_view text_error;
  };
  const Case cases[] = {
      {"ok", FakeResponse{200, "{\"a\":1}"}, true, ""},
      {"not_found_with_body", fakes::status_only(404, "no such version"), false, "HTTP 404 Not Found for "},
      {"unknown_status", fakes::status_only(599, "?"), false, "HTTP 599 <unknown status code> for "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer server;
    server.route("/doc", c.response);
    HttpClient client(settings_with({}));
    auto response = client.get(server.url("/doc"));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, c.response.status);
    EXPECT_EQ(response->body, c.response.body);
    auto text = client.get_text(server.url("/doc"));
    EXPECT_EQ(text.has_value(), c.text_ok);
    if (!c.text_ok) {
      EXPECT_EQ(text.error().kind, ErrorKind::HttpStatus);
      EXPECT_EQ(text.error().message, std::string(c.text_error) + server.url("/doc"));
    }
  }
}

TEST(HttpClient, PostSendsItsBodyAndReturnsAnyStatus) {
  struct Case {
    std::string_view name;
    std::string content_type;
    std::string body;
    FakeResponse response;
  };
  const Case cases[] = {
      {"form body, success", "application/x-www-form-urlencoded", "a=1&b=%26", FakeResponse{200, "{\"ok\":true}"}},
      {"JSON body, refused", "application/json", "{\"x\":[1,2]}", fakes::status_only(401, "denied")},
      {"empty body", "application/x-www-form-urlencoded", "", FakeResponse{200, "fine"}},
      // Bigger than one send buffer, and with a NUL: the length counts, not a terminator.
      {"large body with NUL", "application/octet-stream", std::string(200000, 'p') + std::string(1, '\0') + "end",
       FakeResponse{200, "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer server;
    server.route("/post", c.response);
    HttpClient client(settings_with({}));
    const HttpHeader headers[] = {{"Content-Type", c.content_type}};
    auto response = client.post(server.url("/post"), c.body, headers);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, c.response.status);
    EXPECT_EQ(response->body, c.response.body);
    auto logged = server.requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].method, "POST");
    EXPECT_EQ(logged[0].body, c.body);
    EXPECT_EQ(logged[0].header("Content-Type"), c.content_type);
  }
}

TEST(HttpClient, PostWaitingForItsAnswerStopsOnRequest) {
  fakes::FakeHttpServer server;
  FakeResponse never{200, "{}"};
  never.stall_at = 0;
  server.route("/post", never);
  HttpClient client(settings_with({}));
  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] { return client.post(server.url("/post"), "a=1", {}, stop.get_token()); });
  ASSERT_TRUE(server.wait_until_in_flight(1));
  stop.request_stop();
  auto response = pending.get();
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::Cancelled);
}

TEST(HttpClient, DocumentsKeepTheirWholeRequestTimeOut) {
  fakes::FakeHttpServer server;
  FakeResponse slow{200, std::string(10000, 'd')};
  slow.chunk_size = 100;
  slow.chunk_interval = 20ms;  // live, but about 2 s in all
  server.route("/doc", slow);
  HttpClientSettings s = settings_with({});
  s.request_timeout = 300ms;
  HttpClient client(s);
  auto response = client.get(server.url("/doc"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::Network);
}

TEST(HttpClient, DocumentBodiesStopAtTheCap) {
  struct Case {
    std::string_view name;
    FakeResponse response;
    bool is_post;
    bool ok;
  };
  FakeResponse endless{200, std::string(300000, 'e')};
  endless.chunked = true;
  endless.stall_at = 200000;  // never ends on its own: only the cap can end the read
  FakeResponse chunked{200, std::string(5000, 'c')};
  chunked.chunked = true;
  const Case cases[] = {
      {"exactly the cap", FakeResponse{200, std::string(4096, 'a')}, false, true},
      {"one byte past it", FakeResponse{200, std::string(4097, 'a')}, false, false},
      {"past it without a length", chunked, false, false},
      {"an error page past it", fakes::status_only(500, std::string(5000, 'x')), false, false},
      {"an answer to a post past it", FakeResponse{200, std::string(5000, 'p')}, true, false},
      {"an endless body", endless, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer server;
    server.route("/doc", c.response);
    HttpClientSettings s = settings_with({});
    s.max_document_bytes = 4096;
    HttpClient client(s);
    auto response = c.is_post ? client.post(server.url("/doc"), "{}") : client.get(server.url("/doc"));
    ASSERT_EQ(response.has_value(), c.ok) << (response ? "" : response.error().message);
    if (c.ok) {
      EXPECT_EQ(response->body, c.response.body);
      continue;
    }
    EXPECT_EQ(response.error().kind, ErrorKind::Checksum);
    EXPECT_TRUE(response.error().message.starts_with("Response body exceeds limit: ")) << response.error().message;
    EXPECT_TRUE(response.error().message.ends_with(" > 4096")) << response.error().message;
  }
}

TEST(HttpClient, LauncherClientPresentsItselfAsADesktopBrowser) {
  fakes::FakeHttpServer server;
  server.route("/f", FakeResponse{200, "x"});
  HttpClient client(launcher_download_client_settings(RecordingPolicy{}.policy()));
  EXPECT_EQ(client.settings().user_agent.size(), 111u);
  ASSERT_TRUE(client.get(server.url("/f")));
  EXPECT_EQ(server.requests().at(0).header("User-Agent"), client.settings().user_agent);
}

}  // namespace
}  // namespace vornic::core

namespace vornic::core {
namespace {

TEST(HttpClient, TheLauncherClientChecksEveryHopWithTheLaunchPolicy) {
  fakes::FakeHttpServer server;
  server.route("/start", fakes::redirect_to("http://mirror.example.invalid/lib.jar"));
  server.route("/loop", fakes::redirect_to("//localhost:" + std::to_string(server.port()) + "/end"));
  server.route("/end", fakes::FakeResponse{200, "arrived"});
  const HttpClient launcher(launcher_download_client_settings(check_launch_download_url));
  const HttpClient* client = &launcher;
  MemorySink refused;
  auto r = download(*client, Request{server.url("/start"), {}}, refused, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Plain HTTP launcher downloads are only allowed for localhost");
  MemorySink followed;
  auto ok = download(*client, Request{server.url("/loop"), {}}, followed, {});
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(followed.data(), "arrived") << "a scheme-relative hop resolves against the current address";
}

}  // namespace
}  // namespace vornic::core
