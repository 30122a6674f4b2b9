// The minimum speed of file bodies is the link's: a download fails for low speed only when every
// transfer of its client together moved less than the floor over the window. Each behaviour runs
// on both ways the launcher drives one client: files on threads of their own (the pack queue)
// and one batch on one multi handle (a game install).

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/batch_downloader.h"
#include "vornic-core/download.h"

namespace vornic::core {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

constexpr std::uint64_t kFloor = 4096;

HttpClientSettings floor_settings(std::chrono::seconds window) {
  HttpClientSettings s;
  s.connect_timeout = 5s;
  s.request_timeout = 5s;
  s.stall_timeout = 0ms;  // only the minimum speed ends a transfer
  s.min_speed_bytes_per_second = kFloor;
  s.min_speed_window = window;
  return s;
}

enum class Mode { Threads, Batch };

struct ModeRow {
  std::string_view name;
  Mode mode;
};

constexpr ModeRow kModes[] = {{"each_file_on_its_own_thread", Mode::Threads}, {"one_batch", Mode::Batch}};

// Stops the downloads once they outlast a generous limit, so a floor that never ends a dripping
// transfer shows as a failed check rather than a test that hangs.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit](std::stop_token own) {
          std::mutex m;
          std::condition_variable_any cv;
          std::unique_lock lock(m);
          if (!cv.wait_for(lock, own, limit, [] { return false; }) && !own.stop_requested()) {
            source_.request_stop();
          }
        }) {}
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  std::jthread thread_;
};

// Downloads every path of the server at once into `dir` (file i as "out{i}").
std::vector<Result<void>> fetch_all(Mode mode, const HttpClient& client, const fakes::FakeHttpServer& server,
                                    const std::vector<std::string>& paths, const fakes::ScopedTempDir& dir,
                                    std::stop_token stop) {
  auto target = [&](std::size_t i) { return dir / ("out" + std::to_string(i)); };
  std::vector<Result<void>> results;
  if (mode == Mode::Batch) {
    std::vector<BatchItem> items;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      BatchItem item;
      item.request.url = server.url(paths[i]);
      item.sink = std::make_unique<FileSink>(target(i));
      items.push_back(std::move(item));
    }
    BatchOptions options;
    options.max_in_flight = paths.size();
    auto done = BatchDownloader(client, options).run(items, stop);
    if (!done) return {tl::unexpected(done.error())};
    return std::move(*done);
  }
  results.resize(paths.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      threads.emplace_back([&, i] {
        FileSink sink(target(i));
        results[i] = download(client, Request{server.url(paths[i]), {}}, sink, {}, stop);
      });
    }
  }
  return results;
}

FakeResponse dripping(std::size_t size) {
  FakeResponse r{200, std::string(size, 'd')};
  r.chunk_size = 1;
  r.chunk_interval = 100ms;  // 10 bytes per second: far below the floor, however many drip at once
  return r;
}

std::string low_speed_text(std::chrono::seconds window) {
  return fmt::format(" failed: less than {} bytes per second for {} s", kFloor, window.count());
}

// Sixteen bodies share a link of eight times the floor: each alone moves half of it, together they
// move eight times as much, and the link is live, so every file arrives whole. The margin lets a
// loaded machine deliver an eighth of the link's rate for a whole window and still pass; the six
// seconds the bodies take still span two windows.
TEST(MinimumSpeed, TransfersSharingASlowLiveLinkAllFinish) {
  for (const ModeRow& row : kModes) {
    SCOPED_TRACE(row.name);
    fakes::FakeHttpServer server;
    fakes::ScopedTempDir dir;
    auto link = std::make_shared<fakes::SharedLink>(8 * kFloor);
    std::vector<std::string> paths;
    std::vector<std::string> bodies;
    for (int i = 0; i < 16; ++i) {
      FakeResponse r{200, std::string(12 * 1024, static_cast<char>('a' + i))};
      r.shared_link = link;
      r.chunk_size = 512;
      paths.push_back("/f" + std::to_string(i));
      bodies.push_back(r.body);
      server.route(paths.back(), r);
    }
    // A window long enough that a loaded machine pausing the whole process for a moment does
    // not look like a link going nowhere.
    HttpClient client(floor_settings(3s));
    Watchdog watchdog(60s);

    auto results = fetch_all(row.mode, client, server, paths, dir, watchdog.token());

    ASSERT_EQ(results.size(), paths.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      ASSERT_TRUE(results[i]) << results[i].error().message;
      EXPECT_EQ(fakes::read_file(dir / ("out" + std::to_string(i))), bodies[i]);
    }
  }
}

TEST(MinimumSpeed, TransfersThatAllDripFail) {
  for (const ModeRow& row : kModes) {
    SCOPED_TRACE(row.name);
    fakes::FakeHttpServer server;
    fakes::ScopedTempDir dir;
    std::vector<std::string> paths{"/d0", "/d1", "/d2"};
    for (const std::string& p : paths) server.route(p, dripping(64 * 1024));
    HttpClient client(floor_settings(1s));
    Watchdog watchdog(60s);

    auto results = fetch_all(row.mode, client, server, paths, dir, watchdog.token());

    ASSERT_EQ(results.size(), paths.size());
    for (const auto& r : results) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, ErrorKind::Network) << r.error().message;
      EXPECT_NE(r.error().message.find(low_speed_text(1s)), std::string::npos) << r.error().message;
    }
    EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{}) << "no partial file is kept";
  }
}

// The fast files move far more than the floor asks of many windows; once they are done the
// dripping one is alone, and the bytes they moved age out of the window instead of carrying it.
TEST(MinimumSpeed, ADrippingTransferLeftAloneFails) {
  for (const ModeRow& row : kModes) {
    SCOPED_TRACE(row.name);
    fakes::FakeHttpServer server;
    fakes::ScopedTempDir dir;
    const std::string fast(256 * 1024, 'f');
    server.route("/fast0", FakeResponse{200, fast});
    server.route("/fast1", FakeResponse{200, fast});
    server.route("/drip", dripping(64 * 1024));
    HttpClient client(floor_settings(1s));
    Watchdog watchdog(60s);

    auto results = fetch_all(row.mode, client, server, {"/fast0", "/fast1", "/drip"}, dir, watchdog.token());

    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0]) << results[0].error().message;
    EXPECT_TRUE(results[1]) << results[1].error().message;
    ASSERT_FALSE(results[2]);
    EXPECT_NE(results[2].error().message.find(low_speed_text(1s)), std::string::npos) << results[2].error().message;
  }
}

// A transfer is judged only once it has run a whole window: a download that begins after the
// client's link sat idle (here: after a dripping download failed) is not failed for that idle
// time.
TEST(MinimumSpeed, ATransferIsNotFailedForTheWindowBeforeItBegan) {
  for (const ModeRow& row : kModes) {
    SCOPED_TRACE(row.name);
    fakes::FakeHttpServer server;
    fakes::ScopedTempDir dir;
    server.route("/drip", dripping(64 * 1024));
    FakeResponse live{200, std::string(16 * 1024, 'l')};
    live.chunk_size = 4 * 1024;
    live.chunk_interval = 50ms;
    server.route("/live", live);
    HttpClient client(floor_settings(2s));
    Watchdog watchdog(60s);

    auto first = fetch_all(row.mode, client, server, {"/drip"}, dir, watchdog.token());
    ASSERT_EQ(first.size(), 1u);
    ASSERT_FALSE(first[0]);
    ASSERT_NE(first[0].error().message.find(low_speed_text(2s)), std::string::npos) << first[0].error().message;

    auto second = fetch_all(row.mode, client, server, {"/live"}, dir, watchdog.token());
    ASSERT_EQ(second.size(), 1u);
    ASSERT_TRUE(second[0]) << second[0].error().message;
    EXPECT_EQ(fakes::read_file(dir / "out0"), live.body);
  }
}

}  // namespace
}  // namespace vornic::core
