/*
 * Drives BatchDownloader against a fake HTTP server, with a fresh server and temporary folder per
 * test. Items come either as a prepared vector or from a BatchSource that makes them on demand.
 * The tests cover the in-flight limit, retry pauses, stopping the rest after one failure,
 * cancelling through a stop token, and a URL policy refusal that is never retried. Results come
 * back one per item, indexed by item. After each run the folder may hold only completed files,
 * never a temporary one.
 */
#include "vornic-core/batch_downloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::core {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

// Shared by every test in this file, so a stalled transfer is ended by a cancel or by the server
// stopping, not by the client's stall check.
HttpClientSettings no_stall_limit_settings() {
  HttpClientSettings s;
  s.connect_timeout = 5s;
  s.request_timeout = 5s;
  s.stall_timeout = 0ms;  // stalls below last until the test stops them
  return s;
}

// Item i fetches prefix plus i and writes through a FileSink to out<i> in dir, so a count of 3
// gives /f0, /f1 and /f2 into out0, out1 and out2; the tests register routes and read files back
// under these same names.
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

// Each of the 120 responses is held until 50 requests are in flight, so the server's peak equals
// 50 only if the downloader fills every slot and never opens a 51st; out119 shows the last item
// still completing once earlier ones freed their places.
TEST(BatchDownloader, NeverHasMoreThanTheLimitInFlight) {
  fakes::FakeHttpServer server;
  fakes::ScopedTempDir dir;
  for (int i = 0; i < 120; ++i) {
    FakeResponse r{200, "file " + std::to_string(i)};
    r.hold_until_in_flight = 50;  // then a while more: a client that allowed more would push the gauge past 50
    r.delay_before = 100ms;
    server.route("/f" + std::to_string(i), r);
  }
  auto items = file_items(server, dir, 120);
  BatchOptions options;
  options.max_in_flight = 50;
  auto results = BatchDownloader(HttpClient(no_stall_limit_settings()), options).run(items);
  ASSERT_TRUE(results);
  for (const auto& r : *results) EXPECT_TRUE(r) << r.error().message;
  EXPECT_EQ(server.max_in_flight(), 50u);
  EXPECT_EQ(fakes::read_file(dir / "out119"), "file 119");
}

// route_sequence serves each case's answers in order and repeats the last one. Three attempts with
// a first pause of 1 ms that doubles give pauses of 1 ms then 2 ms. A 404 is retried like a 503
// until attempts run out; an immediate 200 makes one request with no pause.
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
    // A stale copy already sits at the target: success must replace its contents, failure leaves
    // it in place, and neither may leave a temporary file beside it.
    fakes::write_file(dir / "out0", "stale copy from an earlier run");
    auto items = file_items(server, dir, 1);
    std::vector<std::chrono::milliseconds> pauses;
    BatchOptions options;
    options.retry = RetryPolicy{3, 1ms};
    options.on_retry = [&](std::size_t, std::uint32_t, std::chrono::milliseconds pause, const Error&) {
      pauses.push_back(pause);
    };
    auto results = BatchDownloader(HttpClient(no_stall_limit_settings()), options).run(items);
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

// Item 7 answers 404 while every other item stalls after 100 bytes, so only stopping on the first
// failure can end them: every other result must be Cancelled, the last item must never be
// requested, and nothing partial may stay on disk.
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
  auto results = BatchDownloader(HttpClient(no_stall_limit_settings()), options).run(items);
  ASSERT_TRUE(results);
  // The failing item keeps its HTTP status kind rather than being reported as cancelled by the
  // stop it caused.
  EXPECT_EQ((*results)[7].error().kind, ErrorKind::HttpStatus);
  for (std::size_t i = 0; i < results->size(); ++i) {
    if (i != 7) {
      EXPECT_EQ((*results)[i].error().kind, ErrorKind::Cancelled) << i;
    }
  }
  EXPECT_LE(server.request_count("/f119"), 0u) << "items beyond the first places never start";
  EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{});
}

// The batch runs on its own thread so this thread can watch the server; once 50 stalled requests
// are in flight an outside stop token cancels it, and every item, started or not, must come back
// Cancelled with no file left.
TEST(BatchDownloader, ACancelMidBatchReturnsPromptlyAndLeavesNothing) {
  fakes::FakeHttpServer server;
  fakes::ScopedTempDir dir;
  for (int i = 0; i < 100; ++i) {
    FakeResponse stalled{200, std::string(4096, 's')};
    stalled.stall_at = 100;
    server.route("/f" + std::to_string(i), stalled);
  }
  auto items = file_items(server, dir, 100);
  HttpClient client(no_stall_limit_settings());
  std::stop_source stop;
  auto done = std::async(std::launch::async, [&] {
    return BatchDownloader(client, BatchOptions{}).run(items, stop.get_token());
  });
  bool arrived = server.wait_until_in_flight(50);
  // The stop comes before the arrival is asserted, so a failed wait still releases the batch
  // thread instead of leaving the future's destructor blocked on a stalled batch.
  stop.request_stop();
  ASSERT_TRUE(arrived);
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready) << "the cancel did not end the batch";
  auto results = done.get();
  ASSERT_TRUE(results);
  for (const auto& r : *results) EXPECT_EQ(r.error().kind, ErrorKind::Cancelled);
  EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{});
}

// A URL policy that refuses every address fails the item with the policy's own message, with no
// retry callback and before any request reaches the server.
TEST(BatchDownloader, APolicyRefusalIsNotRetried) {
  fakes::FakeHttpServer server;
  fakes::ScopedTempDir dir;
  HttpClientSettings s = no_stall_limit_settings();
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

// Counts the sinks alive at once: a batch that made its items up front, or kept finished ones,
// shows more of them than its limit in flight.
class CountingSource final : public BatchSource {
 public:
  // Holds references to the server and folder, so both must outlive the source, as they do in the
  // test below.
  CountingSource(const fakes::FakeHttpServer& server, const fakes::ScopedTempDir& dir, std::size_t count)
      : server_(server), dir_(dir), count_(count) {}

  std::size_t size() const override { return count_; }
  // Counts each call and hands out a CountedSink, so the test can compare items made, items
  // settled and sinks alive at once.
  BatchItem make(std::size_t index) override {
    ++made;
    BatchItem item;
    item.request.url = url(index);
    item.sink = std::make_unique<CountedSink>(dir_ / ("out" + std::to_string(index)), *this);
    return item;
  }
  // Builds the address without making the item, which lets the batch name an item it never made;
  // the last check of the test below relies on this.
  std::string url(std::size_t index) const override { return server_.url("/f" + std::to_string(index)); }
  // Stores an empty kind on success and the error kind on failure; the test requires exactly one
  // record per made item.
  void settled(std::size_t index, BatchItem&, const Result<void>& result) override {
    settled_results.emplace_back(index, result ? std::optional<ErrorKind>() : result.error().kind);
  }

  std::size_t made = 0;
  std::size_t alive = 0;
  std::size_t max_alive = 0;
  std::vector<std::pair<std::size_t, std::optional<ErrorKind>>> settled_results;

 private:
  // Forwards every sink call to a FileSink while its own lifetime moves the owner's counters, so
  // the counts follow items being made and dropped, not transfer state.
  class CountedSink final : public Sink {
   public:
    CountedSink(std::filesystem::path target, CountingSource& owner) : file_(std::move(target)), owner_(owner) {
      owner_.max_alive = std::max(owner_.max_alive, ++owner_.alive);
    }
    ~CountedSink() override { --owner_.alive; }
    Result<void> open() override { return file_.open(); }
    Result<void> write(std::span<const std::byte> chunk) override { return file_.write(chunk); }
    Result<void> commit() override { return file_.commit(); }
    void abort() noexcept override { file_.abort(); }

   private:
    FileSink file_;
    CountingSource& owner_;
  };

  const fakes::FakeHttpServer& server_;
  const fakes::ScopedTempDir& dir_;
  std::size_t count_;
};

// Sixty items run through a limit of four, one attempt each, stopping on the first failure. In the
// failing case item 12 answers 404 while later items stall after two bytes, so they are still in
// flight when the failure lands. The checks cover the peak and final sink counts, one settled
// record per made item, and that items past the failure are never made.
TEST(BatchDownloader, AnItemSourceHoldsOnlyTheItemsInFlight) {
  struct Case {
    std::string_view name;
    std::optional<std::size_t> not_found;  // the item answered with 404; the batch stops at it
  };
  const Case cases[] = {{"every_item_stored", std::nullopt}, {"a_failure_stops_the_rest", 12}};
  constexpr std::size_t kItems = 60;
  constexpr std::size_t kLimit = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer server;
    fakes::ScopedTempDir dir;
    for (std::size_t i = 0; i < kItems; ++i) {
      FakeResponse r{200, "file " + std::to_string(i)};
      if (c.not_found && i > *c.not_found) r.stall_at = 2;  // still running when the failure comes
      server.route("/f" + std::to_string(i), i == c.not_found ? fakes::status_only(404) : r);
    }
    CountingSource source(server, dir, kItems);
    BatchOptions options;
    options.max_in_flight = kLimit;
    options.retry = RetryPolicy{1, 1ms};
    options.stop_on_first_failure = true;
    auto results = BatchDownloader(HttpClient(no_stall_limit_settings()), options).run(source);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), kItems);
    EXPECT_LE(source.max_alive, kLimit);
    EXPECT_EQ(source.alive, 0u) << "every item made was dropped";
    EXPECT_EQ(source.settled_results.size(), source.made) << "each item made was seen settled once";
    if (!c.not_found) {
      EXPECT_EQ(source.made, kItems);
      for (const auto& r : *results) EXPECT_TRUE(r) << r.error().message;
      EXPECT_EQ(fakes::read_file(dir / "out59"), "file 59");
      continue;
    }
    EXPECT_LT(source.made, kItems) << "items after the failure are never made";
    EXPECT_EQ((*results)[*c.not_found].error().kind, ErrorKind::HttpStatus);
    const auto failed = std::find_if(source.settled_results.begin(), source.settled_results.end(),
                                     [&](const auto& s) { return s.first == *c.not_found; });
    ASSERT_NE(failed, source.settled_results.end());
    EXPECT_EQ(failed->second, ErrorKind::HttpStatus);
    // The last item was never made, yet its cancel message still names the URL the source gives
    // for it.
    EXPECT_EQ(results->back().error().message, "download of " + source.url(kItems - 1) + " cancelled")
        << "an item never made is named by its address";
  }
}

}  // namespace
}  // namespace vornic::core
