/*
 * Tests download_files_concurrently against a fake HTTP server. Each test routes paths to canned
 * responses and builds DownloadTasks naming a URL, a destination and an optional SHA-1 and size.
 * It then checks the result, the files left in a temporary folder, the requests made and the
 * pauses reported through on_backoff. A single file goes through the batch function as a batch of
 * one. All tests share one HttpClient with a five-second stall timeout, and fast_options supplies
 * a configuration whose retry pauses are only 1 ms and 2 ms.
 */
#include "vornic-launch/downloader.h"

#include <gtest/gtest.h>

#include <future>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"

namespace vornic::launch {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

core::HttpClient& shared_downloader_client() {
  // Built once, on the first call, from the shared settings with stall_timeout set to 5 s; every
  // test then reuses this one client.
  static core::HttpClient client([] {
    core::HttpClientSettings s = core::shared_http_client_settings();
    s.stall_timeout = 5s;
    return s;
  }());
  return client;
}

DownloadOptions fast_options(std::vector<std::chrono::milliseconds>* pauses = nullptr) {
  DownloadOptions o;
  o.client = &shared_downloader_client();
  o.config = DownloaderConfig{50, 1, 3};
  // Records each pause reported before a retry and ignores the attempt number.
  if (pauses != nullptr) o.on_backoff = [pauses](std::uint32_t, std::chrono::milliseconds p) { pauses->push_back(p); };
  return o;
}

// One file as the installer fetches every file: a batch, here of one task.
InstallResult<void> download_one(const DownloadTask& task, const DownloadOptions& options) {
  return download_files_concurrently(std::span(&task, 1), options);
}

std::string with_url(std::string text, const std::string& url) {
  // Replaces only the first {url}, whose length is five characters; text without it comes back
  // unchanged.
  if (auto at = text.find("{url}"); at != std::string::npos) text.replace(at, 5, url);
  return text;
}

// Without a configuration of its own, a download takes the process's settings: three attempts,
// pausing 20 ms after the first failure and twice that after the second.
TEST(Downloader, WithoutAConfigTheProcessSettingsApply) {
  fakes::FakeHttpServer server;
  server.route("/lib.jar", fakes::status_only(503));
  fakes::ScopedTempDir dir;
  std::vector<std::chrono::milliseconds> pauses;
  DownloadOptions options;
  options.client = &shared_downloader_client();
  options.on_backoff = [&](std::uint32_t, std::chrono::milliseconds p) { pauses.push_back(p); };
  // Every answer is 503, so all three attempts are made and all three fail.
  auto r = download_one(DownloadTask{server.url("/lib.jar"), dir / "lib.jar", {}, {}}, options);
  ASSERT_FALSE(r);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{20ms, 40ms}));
}

TEST(Downloader, SingleFileAttemptsCheckAndStore) {
  const std::string good = "jar bytes";
  const std::string good_sha1 = core::sha_hex(core::DigestKind::Sha1, good);
  struct Case {
    std::string_view name;
    std::vector<FakeResponse> answers;
    std::optional<std::string> sha1;
    std::optional<std::uint64_t> size;
    std::optional<std::string> stored;  // nullopt: the stale copy stays
    std::string error;                  // with {url} for the address
    std::vector<std::chrono::milliseconds> pauses;
  };
  // Every case that needs three attempts pauses 1 ms and then 2 ms, whether it ends in success or
  // failure. A 404, a size mismatch and a SHA-1 mismatch are retried just like a 503.
  const Case cases[] = {
      {"unavailable_twice_then_ok", {fakes::status_only(503), fakes::status_only(503), FakeResponse{200, good}},
       good_sha1, std::nullopt, good, "", {1ms, 2ms}},
      {"always_not_found", {fakes::status_only(404, "<html>")}, std::nullopt, std::nullopt, std::nullopt,
       "Download failed: HTTP 404 Not Found for {url}", {1ms, 2ms}},
      {"size_and_sha1_known", {FakeResponse{200, good}}, good_sha1, good.size(), good, "", {}},
      {"wrong_size", {FakeResponse{200, good + "!"}}, std::nullopt, good.size(), std::nullopt,
       "Download failed: size mismatch: expected 9 bytes, got 10", {1ms, 2ms}},
      {"sha1_mismatch", {FakeResponse{200, "tampered"}}, good_sha1, std::nullopt, std::nullopt,
       "SHA1 verification failed: SHA1 mismatch: expected " + good_sha1 + ", got " +
           core::sha_hex(core::DigestKind::Sha1, "tampered"),
       {1ms, 2ms}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer server;
    fakes::ScopedTempDir dir;
    server.route_sequence("/lib.jar", c.answers);
    std::filesystem::path dest = dir / "libraries" / "a" / "lib.jar";  // parents do not exist yet
    // Failing cases start with a stale file, so the test can see that it survives untouched.
    if (!c.stored) fakes::write_file(dest, "stale");
    std::vector<std::chrono::milliseconds> pauses;
    DownloadTask task{server.url("/lib.jar"), dest, c.sha1, c.size};
    std::uint64_t progressed = 0;
    DownloadOptions options = fast_options(&pauses);
    options.progress = [&](std::uint64_t bytes) { progressed += bytes; };
    auto r = download_one(task, options);
    if (c.stored) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(fakes::read_file(dest), *c.stored);
      EXPECT_EQ(progressed, c.stored->size()) << "the event channel saw every stored byte";
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), with_url(c.error, server.url("/lib.jar")));
      EXPECT_EQ(fakes::read_file(dest), "stale") << "a failed download leaves the destination as it was";
    }
    EXPECT_EQ(pauses, c.pauses);
    // Only the destination exists afterwards, so no temporary or partial file is left beside it,
    // whether the download succeeded or failed.
    EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{"libraries/a/lib.jar"});
  }
}

TEST(Downloader, PlainHttpToAnotherHostIsRefusedOnEveryHop) {
  fakes::FakeHttpServer server;
  // /moved.jar redirects to a plain http address off loopback, and /moved-twice.jar redirects with
  // 301 to /moved.jar.
  server.route("/moved.jar", fakes::redirect_to("http://files.invalid/lib.jar"));
  server.route("/moved-twice.jar", fakes::redirect_to(server.url("/moved.jar"), 301));
  server.route("/lib.jar", FakeResponse{200, "jar"});
  struct Case {
    std::string_view name;
    std::string url;
  };
  const Case cases[] = {
      {"first address", "http://files.invalid/lib.jar"},
      {"redirect", server.url("/moved.jar")},
      {"second redirect", server.url("/moved-twice.jar")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir dir;
    auto r = download_one(DownloadTask{c.url, dir / "lib.jar", {}, {}}, fast_options());
    ASSERT_FALSE(r);
    // The same refusal comes whether the off-host address is asked for directly or reached after
    // one or two redirects, and no file is created.
    EXPECT_EQ(r.error().text(), "Download failed: Plain HTTP launcher downloads are only allowed for localhost");
    EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{});
  }
  // Loopback stays allowed over plain http.
  fakes::ScopedTempDir dir;
  // The fake server's own URL is plain http on loopback and downloads normally.
  auto r = download_one(DownloadTask{server.url("/lib.jar"), dir / "lib.jar", {}, {}}, fast_options());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(fakes::read_file(dir / "lib.jar"), "jar");
}

// Builds count tasks named tag plus index. Each is fetched from /name and stored at dir/name, with
// no hash or size to check.
std::vector<DownloadTask> tasks_for(const fakes::FakeHttpServer& server, const fakes::ScopedTempDir& dir,
                                    std::string_view tag, int count) {
  std::vector<DownloadTask> tasks;
  for (int i = 0; i < count; ++i) {
    std::string name = std::string(tag) + std::to_string(i);
    tasks.push_back(DownloadTask{server.url("/" + name), dir / name, std::nullopt, std::nullopt});
  }
  return tasks;
}

TEST(Downloader, ABatchStopsAtItsFirstFailureAndLeavesNoPartialFiles) {
  fakes::FakeHttpServer server;
  fakes::ScopedTempDir dir;
  // Job 7 answers 404 while every other job stalls after 4096 of its 8192 bytes. The batch must
  // report job 7's error, stay at or below 50 requests at once, and leave no files behind,
  // including those of the stalled jobs.
  for (int i = 0; i < 120; ++i) {
    FakeResponse slow{200, std::string(8192, 'b')};
    slow.stall_at = 4096;  // still running when job 7 gives up
    server.route("/j" + std::to_string(i), i == 7 ? fakes::status_only(404) : slow);
  }
  auto tasks = tasks_for(server, dir, "j", 120);
  auto r = download_files_concurrently(tasks, fast_options());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Download failed: HTTP 404 Not Found for " + server.url("/j7"));
  EXPECT_LE(server.max_in_flight(), 50u);
  EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{});
}

TEST(Downloader, BatchesRunningTogetherEachHaveTheirOwnFiftyPermits) {
  fakes::FakeHttpServer server;
  fakes::ScopedTempDir dir;
  for (std::string_view tag : {"a", "b"}) {
    for (int i = 0; i < 60; ++i) {
      FakeResponse r{200, "x"};
      // Each response waits until 100 requests are in flight, which only happens when both batches
      // have 50 open together. It then waits another 100 ms, so a batch going past 50 would push
      // the peak above 100.
      r.hold_until_in_flight = 100;  // both batches at their limit together
      r.delay_before = 100ms;     // and a while after, so a batch allowed more than 50 would show
      server.route("/" + std::string(tag) + std::to_string(i), r);
    }
  }
  auto a = tasks_for(server, dir, "a", 60);
  auto b = tasks_for(server, dir, "b", 60);
  auto first = std::async(std::launch::async, [&] { return download_files_concurrently(a, fast_options()); });
  auto second = std::async(std::launch::async, [&] { return download_files_concurrently(b, fast_options()); });
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  // A peak of exactly 100 means each batch held its own 50 permits at the same time, rather than
  // sharing one limit.
  EXPECT_EQ(server.max_in_flight(), 100u);
  EXPECT_EQ(fakes::list_files(dir.path()).size(), 120u);
}

// With no tasks, the batch succeeds without making any request.
TEST(Downloader, AnEmptyBatchSucceedsAtOnce) { EXPECT_TRUE(download_files_concurrently({}, fast_options())); }

TEST(InstallerError, TextsWrapTheCause) {
  // Each kind puts its own label in front of the cause.
  EXPECT_EQ((InstallerError{InstallerErrorKind::Io, "disk full", {}}.text()), "IO error: disk full");
  EXPECT_EQ((InstallerError{InstallerErrorKind::Http, "reset", {}}.text()), "HTTP error: reset");
  EXPECT_EQ((InstallerError{InstallerErrorKind::DownloadFailed, "x", {}}.text()), "Download failed: x");
}

}  // namespace
}  // namespace vornic::launch
