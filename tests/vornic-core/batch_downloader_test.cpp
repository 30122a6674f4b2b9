#include "vornic-core/batch_downloader.h"

#include <gtest/gtest.h>

#include <future>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::core {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

HttpClientSettings test_settings() {
  HttpClientSettings s;
  s.connect_timeout = 5s;
  s.request_timeout = 5s;
  s.stall_timeout = 0ms;  // stalls below last until the test stops them
  return s;
}

std::vector<BatchItem> file_items(const fakes::FakeHttpServer& server, const fakes::ScopedTempDir& dir,
                                  int count, std::string_view prefix = "/f") {
  std::vector<BatchItem> items;
  for (int i = 0; i < count; ++i) {
    std::string name = std::string(prefix) + std::to_string(i);
    BatchItem item;
    item.request.url = server.url(name);
    item.sink = std::make_unique<FileSink>(dir / ("out" + std::to_string(i)));
    items.push_back(std::move(item));
  }
  return items;
}

TEST(BatchDownloader, NeverHasMoreThanTheLimitInFlight) {
  fakes::FakeHttpServer server;
  fakes::ScopedTempDir dir;
  for (int i = 0; i < 120; ++i) {
    FakeResponse r{200, "file " + std::to_string(i)};
    r.hold_until_in_flight = 51;  // a client that allowed more would push the gauge past 50
    r.hold_limit = 500ms;
    server.route("/f" + std::to_string(i), r);
  }
  auto items = file_items(server, dir, 120);
  BatchOptions options;
  options.max_in_flight = 50;
  auto results = BatchDownloader(HttpClient(test_settings()), options).run(items);
  ASSERT_TRUE(results);
  for (const auto& r : *results) EXPECT_TRUE(r) << r.error().message;
  EXPECT_EQ(server.max_in_flight(), 50u);
  EXPECT_EQ(fakes::read_file(dir / "out119"), "file 119");
}

TEST(BatchDownloader, RetriesWithBackOffUntilAttemptsAreSpent) {
  struct Case {
    std::string_view name;
    std::vector<FakeResponse> answers;
    bool succeeds;
    std::size_t requests;
    std::vector<std::chrono::milliseconds> pauses;
  };
  const Case cases[] = {
      {"unavailable_twice_then_ok",
       {fakes::status_only(503), fakes::status_only(503), FakeResponse{200, "fresh"}}, true, 3, {1ms, 2ms}},
      {"always_not_found", {fakes::status_only(404)}, false, 3, {1ms, 2ms}},
      {"ok_at_once", {FakeResponse{200, "fresh"}}, true, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer server;
    fakes::ScopedTempDir dir;
    server.route_sequence("/f0", c.answers);
    fakes::write_file(dir / "out0", "stale copy from an earlier run");
    auto items = file_items(server, dir, 1);
    std::vector<std::chrono::milliseconds> pauses;
    BatchOptions options;
    options.retry = RetryPolicy{3, 1ms};
    options.on_retry = [&](std::size_t, std::uint32_t, std::chrono::milliseconds pause, const Error&) {
      pauses.push_back(pause);
    };
    auto results = BatchDownloader(HttpClient(test_settings()), options).run(items);
    ASSERT_TRUE(results);
    EXPECT_EQ((*results)[0].has_value(), c.succeeds);
    EXPECT_EQ(server.request_count("/f0"), c.requests);
    EXPECT_EQ(pauses, c.pauses);
    if (c.succeeds) {
      EXPECT_EQ(fakes::read_file(dir / "out0"), "fresh");
    } else {
      EXPECT_EQ((*results)[0].error().message, "HTTP 404 Not Found for " + server.url("/f0"));
    }
    EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{"out0"}) << "no temporary file is left";
  }
}

TEST(BatchDownloader, AFailureStopsTheOthersWhenAsked) {
  fakes::FakeHttpServer server;
  fakes::ScopedTempDir dir;
  for (int i = 0; i < 120; ++i) {
    FakeResponse stalled{200, std::string(4096, 's')};
    stalled.stall_at = 100;  // until the server stops
    server.route("/f" + std::to_string(i), i == 7 ? fakes::status_only(404) : stalled);
  }
  auto items = file_items(server, dir, 120);
  BatchOptions options;
  options.retry = RetryPolicy{3, 1ms};
  options.stop_on_first_failure = true;
  auto results = BatchDownloader(HttpClient(test_settings()), options).run(items);
  ASSERT_TRUE(results);
  EXPECT_EQ((*results)[7].error().kind, ErrorKind::HttpStatus);
  for (std::size_t i = 0; i < results->size(); ++i) {
    if (i != 7) {
      EXPECT_EQ((*results)[i].error().kind, ErrorKind::Cancelled) << i;
    }
  }
  EXPECT_LE(server.request_count("/f119"), 0u) << "items beyond the first places never start";
  EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{});
}

TEST(BatchDownloader, ACancelMidBatchReturnsPromptlyAndLeavesNothing) {
  fakes::FakeHttpServer server;
  fakes::ScopedTempDir dir;
  for (int i = 0; i < 100; ++i) {
    FakeResponse stalled{200, std::string(4096, 's')};
    stalled.stall_at = 100;
    server.route("/f" + std::to_string(i), stalled);
  }
  auto items = file_items(server, dir, 100);
  HttpClient client(test_settings());
  std::stop_source stop;
  auto done = std::async(std::launch::async, [&] {
    return BatchDownloader(client, BatchOptions{}).run(items, stop.get_token());
  });
  bool arrived = server.wait_until_in_flight(50);
  stop.request_stop();
  ASSERT_TRUE(arrived);
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready) << "the cancel did not end the batch";
  auto results = done.get();
  ASSERT_TRUE(results);
  for (const auto& r : *results) EXPECT_EQ(r.error().kind, ErrorKind::Cancelled);
  EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{});
}

TEST(BatchDownloader, APolicyRefusalIsNotRetried) {
  fakes::FakeHttpServer server;
  fakes::ScopedTempDir dir;
  HttpClientSettings s = test_settings();
  s.url_policy = [](std::string_view) -> Result<std::string> { return fail(ErrorKind::Policy, "refused"); };
  auto items = file_items(server, dir, 1);
  BatchOptions options;
  options.retry = RetryPolicy{3, 1ms};
  int retries = 0;
  options.on_retry = [&](auto...) { ++retries; };
  auto results = BatchDownloader(HttpClient(s), options).run(items);
  ASSERT_TRUE(results);
  EXPECT_EQ((*results)[0].error().message, "refused");
  EXPECT_EQ(retries, 0);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace vornic::core
