#include "vornic-core/download.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "tests/fakes/dead_process.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"
#include "vornic-core/sink.h"

namespace vornic::core {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

HttpClientSettings file_download_settings(std::chrono::milliseconds stall = 5s, std::uint64_t min_speed = 0) {
  HttpClientSettings s;
  if (min_speed > 0) {
    s.min_speed_bytes_per_second = min_speed;
    s.min_speed_window = 1s;  // the shortest window: it is counted in whole seconds
  }
  s.connect_timeout = 5s;
  s.request_timeout = 500ms;  // documents only: file bodies below outlive it
  s.stall_timeout = stall;
  return s;
}

const std::string kBody(100 * 1024, 'x');

std::string slow_body_sha1() { return sha_hex(DigestKind::Sha1, kBody); }

struct DownloadCase {
  std::string_view name;
  FakeResponse response;
  std::optional<std::string> sha1;  // expected digest, when the record has one
  std::optional<std::uint64_t> size;
  std::chrono::milliseconds stall;
  std::optional<ErrorKind> error;  // nullopt: the file is stored
  std::string message_part;
  std::uint64_t min_speed = 0;  // bytes per second over one second; zero: the client's default
};

FakeResponse body(std::string b) {
  FakeResponse r;
  r.body = std::move(b);
  return r;
}

std::vector<DownloadCase> cases() {
  std::vector<DownloadCase> c;
  c.push_back({"ok_is_stored", body("hello"), sha_hex(DigestKind::Sha1, "hello"), 5, 5s, std::nullopt, ""});
  c.push_back({"empty_ok_is_stored", body(""), std::nullopt, 0, 5s, std::nullopt, ""});
  c.push_back({"not_found_is_never_stored", fakes::status_only(404, "<html>missing</html>"), std::nullopt,
               std::nullopt, 5s, ErrorKind::HttpStatus, "HTTP 404 Not Found for "});
  c.push_back({"server_error_is_never_stored", fakes::status_only(500, "oops"), std::nullopt, std::nullopt, 5s,
               ErrorKind::HttpStatus, "HTTP 500 Internal Server Error for "});
  c.push_back({"empty_error_page", fakes::status_only(503), std::nullopt, std::nullopt, 5s, ErrorKind::HttpStatus,
               "HTTP 503 Service Unavailable"});
  FakeResponse truncated = body(kBody);
  truncated.truncate_after = 1000;
  c.push_back({"truncated_body", truncated, std::nullopt, std::nullopt, 5s, ErrorKind::Network, "reading the response"});
  FakeResponse long_declared = body("short");
  long_declared.declared_length = 50;
  c.push_back({"declared_length_longer_than_body", long_declared, std::nullopt, std::nullopt, 5s,
               ErrorKind::Network, "reading the response"});
  c.push_back({"sha1_mismatch", body("tampered"), sha_hex(DigestKind::Sha1, "original"), std::nullopt, 5s,
               ErrorKind::Checksum, "SHA1 mismatch: expected " + sha_hex(DigestKind::Sha1, "original")});
  // The declared length already differs from the record: nothing is written.
  c.push_back({"size_differs_from_record", body("123456"), std::nullopt, 5, 5s, ErrorKind::Checksum,
               "size mismatch: expected 5 bytes"});
  // A stall is the same failure before or after the headers: a loaded machine may take longer
  // than the stall limit to send them, so only the stall's own words are asked for.
  FakeResponse stalled = body(kBody);
  stalled.stall_at = 1000;  // until the server stops
  c.push_back({"stall_fails", stalled, std::nullopt, std::nullopt, 500ms, ErrorKind::Network,
               " failed: no data received for 500 ms"});
  FakeResponse silent = body(kBody);
  silent.delay_before = 10min;  // ended by the server's stop
  c.push_back({"stall_before_the_headers_fails", silent, std::nullopt, std::nullopt, 500ms, ErrorKind::Network,
               " failed: no data received for 500 ms"});
  // About 1.25 s in all, longer than the whole-request limit of documents (500 ms); the stall
  // limit is generous so a busy machine's slow first byte is not taken for a stall.
  FakeResponse slow = body(kBody);
  slow.chunk_size = kBody.size() / 25 + 1;
  slow.chunk_interval = 50ms;
  c.push_back({"slow_but_live_finishes", slow, slow_body_sha1(), kBody.size(), 5s, std::nullopt, ""});
  // A byte at a time never stalls, yet would take for ever: it fails once it stays below the
  // minimum speed for the window (the stall limit is far away).
  FakeResponse drip = body(kBody);
  drip.chunk_size = 1;
  drip.chunk_interval = 50ms;
  c.push_back({"dripping_body_fails_below_the_minimum_speed", drip, std::nullopt, std::nullopt, 60s,
               ErrorKind::Network, " failed: less than 65536 bytes per second for 1 s", 64 * 1024});
  return c;
}

TEST(Download, StoresOnlyCheckedBodiesAndNeverLeavesAPartialFile) {
  for (const DownloadCase& c : cases()) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer server;
    fakes::ScopedTempDir dir;
    server.route("/file", c.response);
    HttpClient client(file_download_settings(c.stall, c.min_speed));
    std::filesystem::path target = dir / "sub" / "file.jar";
    FileSink sink(target);
    std::vector<std::unique_ptr<Validator>> owned;
    if (c.sha1) owned.push_back(std::make_unique<DigestValidator>(DigestKind::Sha1, *c.sha1));
    if (c.size) owned.push_back(std::make_unique<SizeValidator>(*c.size));
    std::vector<Validator*> validators;
    for (auto& v : owned) validators.push_back(v.get());
    TransferReport report;

    auto r = download(client, Request{server.url("/file"), {}}, sink, validators, {}, &report);

    if (!c.error) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(fakes::read_file(target), c.response.body);
      EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{"sub/file.jar"});
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, *c.error) << r.error().message;
      EXPECT_NE(r.error().message.find(c.message_part), std::string::npos) << r.error().message;
      EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{}) << "no file, no temporary file";
    }
  }
}

TEST(Download, ReportsTheStatusAndWhetherTheBodyBegan) {
  fakes::FakeHttpServer server;
  server.route("/gone", fakes::status_only(410, "gone"));
  HttpClient client(file_download_settings());
  MemorySink sink;
  TransferReport report;
  auto r = download(client, Request{server.url("/gone"), {}}, sink, {}, {}, &report);
  ASSERT_FALSE(r);
  EXPECT_EQ(report.status, 410);
  EXPECT_FALSE(report.body_started);
  EXPECT_EQ(sink.data(), "") << "the error page never reaches the sink";
}

TEST(Download, AStopRequestAbortsAStalledTransfer) {
  fakes::FakeHttpServer server;
  FakeResponse stalled = body(kBody);
  stalled.stall_at = 10;
  server.route("/stall", stalled);
  fakes::ScopedTempDir dir;
  HttpClient client(file_download_settings(0ms));  // no stall limit: only the stop can end it
  std::stop_source stop;
  auto done = std::async(std::launch::async, [&] {
    FileSink sink(dir / "file");
    return download(client, Request{server.url("/stall"), {}}, sink, {}, stop.get_token());
  });
  bool arrived = server.wait_until_in_flight(1);
  stop.request_stop();
  ASSERT_TRUE(arrived);
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready) << "the stop did not end the transfer";
  auto r = done.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Cancelled);
  EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{});
}

TEST(Download, TwoDownloadsOfOneTargetNeverShareATemporaryFile) {
  fakes::FakeHttpServer server;
  std::string a(64 * 1024, 'a'), b(64 * 1024, 'b');
  FakeResponse ra = body(a), rb = body(b);
  ra.chunk_size = rb.chunk_size = 4096;
  ra.chunk_interval = rb.chunk_interval = 5ms;
  server.route("/a", ra);
  server.route("/b", rb);
  fakes::ScopedTempDir dir;
  HttpClient client(file_download_settings());
  std::filesystem::path target = dir / "same.jar";
  auto fetch = [&](std::string path, std::string expected) {
    FileSink sink(target);
    DigestValidator sha(DigestKind::Sha1, sha_hex(DigestKind::Sha1, expected));
    Validator* v[] = {&sha};
    return download(client, Request{server.url(path), {}}, sink, v);
  };
  auto first = std::async(std::launch::async, fetch, "/a", a);
  auto second = std::async(std::launch::async, fetch, "/b", b);
  auto ra_result = first.get();
  auto rb_result = second.get();
  EXPECT_TRUE(ra_result) << ra_result.error().message;
  EXPECT_TRUE(rb_result) << rb_result.error().message;
  std::string stored = fakes::read_file(target);
  EXPECT_TRUE(stored == a || stored == b) << "the target holds one whole body, not a mix";
  EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{"same.jar"});
}

// A killed process leaves its temporary files anywhere below the folder it wrote in: the sweep
// below a folder takes those of processes no longer running, in every folder, and nothing a link
// reaches, nor a running process's file or another name.
TEST(StaleTempFiles, TheSweepBelowAFolderTakesDeadProcessesFilesInEveryFolder) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);  // reaped: no process runs under its id
  const std::string dead = std::to_string(child);
  const std::string alive = std::to_string(::getpid());
  fakes::ScopedTempDir dir;
  fakes::ScopedTempDir outside;
  struct Leftover {
    std::string path;
    bool removed;
  } leftovers[] = {
      {"pack.zip.download-" + dead + "-1.tmp", true},
      {"mods/a.jar.download-" + dead + "-2.tmp", true},
      {"config/deep/er/c.cfg.download-" + dead + "-3.tmp", true},
      {"mods/b.jar.download-" + alive + "-4.tmp", false},
      {"mods/c.jar.download-x-5.tmp", false},
      {"mods/.extract-" + dead + "-0123456789abcdef.tmp", true},
      {"mods/.extract-" + alive + "-0123456789abcdef.tmp", false},
      {"mods/.extract-0123456789abcdef.tmp", false},
      {"mods/d.jar", false},
      // A killed unpack's staging folder goes whole; a running one's stays.
      {"natives.download-" + dead + "-7.tmp/linux/libhalf.so", true},
      {"natives.download-" + alive + "-8.tmp/linux/libhalf.so", false},
  };
  for (const Leftover& l : leftovers) fakes::write_file(dir / l.path, "partial");
  fakes::write_file(outside / ("e.jar.download-" + dead + "-6.tmp"), "not ours");
  std::filesystem::create_directory_symlink(outside.path(), dir / "linked");
  EXPECT_TRUE(names_stale_temp_file("a.jar.download-" + dead + "-2.tmp"));
  EXPECT_FALSE(names_stale_temp_file("a.jar.download-" + alive + "-2.tmp"));
  EXPECT_FALSE(names_stale_temp_file("a.jar"));

  remove_stale_temp_files_below(dir.path());
  for (const Leftover& l : leftovers) EXPECT_EQ(std::filesystem::exists(dir / l.path), !l.removed) << l.path;
  EXPECT_TRUE(std::filesystem::exists(outside / ("e.jar.download-" + dead + "-6.tmp")));
  EXPECT_FALSE(std::filesystem::exists(dir / ("natives.download-" + dead + "-7.tmp")));
}

// A folder named like a dead process's staging folder that holds a file its owner lists is the
// owner's: it stays whole, while an unlisted one goes.
TEST(StaleTempFiles, AFolderHoldingAKeptFileStays) {
  const std::string dead = fakes::dead_process_id();
  fakes::ScopedTempDir dir;
  const std::string kept = "config/pack.download-" + dead + "-1.tmp/deep/a.cfg";
  const std::string stale = "config/half.download-" + dead + "-2.tmp/deep/b.cfg";
  fakes::write_file(dir / kept, "pack");
  fakes::write_file(dir / stale, "partial");
  fakes::write_file(dir / ("config/pack.download-" + dead + "-1.tmp/c.cfg"), "pack too");
  remove_stale_temp_files_below(dir.path(), {kept});
  EXPECT_EQ(fakes::list_files(dir.path()),
            (std::vector<std::string>{"config/pack.download-" + dead + "-1.tmp/c.cfg", kept}));
}

}  // namespace
}  // namespace vornic::core
