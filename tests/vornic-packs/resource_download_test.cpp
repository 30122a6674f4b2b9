/*
 * Runs download_pack_resource and run_pack_downloads against a fake HTTP server and a temporary
 * instance folder. It covers five behaviours: a file already on disk with a matching digest is
 * kept without a request; addresses are tried in order; a wrong digest or exact size fails without
 * leaving the target or any ".download-" file; a special file at the target is refused; and a
 * batch caps its parallel requests and keeps results in task order. Each test builds a
 * ResourceDownload fixture, whose context joins one client, one progress tracker, the inherited
 * event recorder and a log. The outcome is read from the server's requests, the progress count,
 * the recorded events and the log lines.
 */
#include "vornic-packs/resource_download.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "pack_test_support.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-packs/pack_clients.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;
using fakes::sha512_hex;

// dir, server and events come from DownloadPlace. ctx is built from client, progress, events and
// log, so those members are declared above it and are initialised first.
struct ResourceDownload : fakes::DownloadPlace {
  fakes::RecordingLog log;
  core::HttpClient client{modrinth_download_client_settings()};
  ResourceDownloadProgress progress{0, 40, 98};
  PackDownloadContext ctx{client, progress, events, {"pack", "v1", "Inst"}, log.sink(), "下载队列已关闭", {}};

  // The sha512 hash is set only when given, and the target is dir joined with the relative path.
  // The flag starts false, so a size mismatch is only logged unless a test sets size_is_exact.
  PackFileTask task(std::string path, std::vector<std::string> downloads, std::optional<std::string> sha = {},
                    std::optional<std::uint64_t> size = {}) {
    MrpackFile f;
    f.path = path;
    f.downloads = std::move(downloads);
    if (sha) f.hashes["sha512"] = *sha;
    f.file_size = size;
    return PackFileTask{f, dir / path, false};
  }
  // Only names containing ".download-" count, and tests expect none after either success or
  // failure.
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    for (const auto& name : fakes::list_files(dir.path())) {
      if (name.find(".download-") != std::string::npos) out.push_back(name);
    }
    return out;
  }
};

TEST(PackResource, KeepsAFileOnDiskWithTheRightDigestWithoutARequest) {
  ResourceDownload f;
  fakes::write_file(f.dir / "mods/a.jar", "jar");
  // The expected digest is upper-cased and padded with blanks, so the match must trim it and
  // ignore case. The size of 3 equals the 3 bytes of "jar", and the progress count grows by it
  // with no event recorded.
  std::string upper = sha512_hex("jar");
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  auto r = download_pack_resource(f.ctx, f.task("mods/a.jar", {f.server.url("/a.jar")}, "  " + upper + " ", 3));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(f.server.requests().size(), 0u);
  EXPECT_EQ(f.progress.downloaded_bytes(), 3u);
  EXPECT_TRUE(f.events.events().empty());
}

// A pipe at a file's place is refused naming the file, unopened: read to check its digest, it
// would hold the download until a writer came. The file found in place is told as placed, once.
TEST(PackResource, APipeAtThePlaceIsRefusedUnopenedAndAFileInPlaceIsToldAsPlaced) {
  ResourceDownload f;
  std::vector<std::string> told;
  // after_rename is called with each task whose file ends up in place, including a file that was
  // already correct.
  f.ctx.after_rename = [&](const PackFileTask& task) { told.push_back(task.file.path); };
  fakes::write_file(f.dir / "mods/a.jar", "jar");
  ASSERT_TRUE(download_pack_resource(f.ctx, f.task("mods/a.jar", {f.server.url("/a.jar")}, sha512_hex("jar"))));
  EXPECT_EQ(told, std::vector<std::string>{"mods/a.jar"});

  const fs::path pipe = f.dir / "mods/p.jar";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // This runs on another thread because a read open of a pipe with no writer blocks, and the main
  // thread must stay free to release it.
  auto answer = std::async(std::launch::async, [&] {
    return download_pack_resource(f.ctx, f.task("mods/p.jar", {f.server.url("/p.jar")}, sha512_hex("p")));
  });
  // A generous bound, never a timing: a download stuck in the pipe's open is let go by a writer.
  if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "still waiting on the pipe";
    // A non-blocking write open fails while no reader exists and succeeds once the download is
    // blocked in its own open, which then returns. The loop keeps trying until the future is
    // ready.
    for (int fd = -1; fd < 0 && answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready;) {
      if ((fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0) ::close(fd);
    }
  }
  auto r = answer.get();
  // A success is turned into text so the comparison can show it, instead of calling error() on a
  // value.
  EXPECT_EQ(r ? std::string("went through") : r.error().message,
            "\"mods/p.jar\" 处是特殊文件（管道、套接字或设备）: 不会打开或替换它");
  // symlink_status confirms the pipe itself is still there and was not replaced by a downloaded
  // file.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_TRUE(f.server.requests().empty());
  // The refused pipe is not reported to after_rename, so the count stays at the one file placed
  // earlier.
  EXPECT_EQ(told.size(), 1u);
}

TEST(PackResource, ReplacesAFileOnDiskWhenThePackGivesNoDigest) {
  ResourceDownload f;
  fakes::write_file(f.dir / "mods/a.jar", "old");
  // With no digest, the old file cannot be judged and is fetched again. The request sends
  // Accept-Encoding identity, asking the server for the body uncompressed.
  f.server.route("/a.jar", FakeResponse(200, "new"));
  auto r = download_pack_resource(f.ctx, f.task("mods/a.jar", {f.server.url("/a.jar")}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(fakes::read_file(f.dir / "mods/a.jar"), "new");
  EXPECT_EQ(f.server.request_count("/a.jar"), 1u);
  EXPECT_EQ(f.server.requests()[0].header("Accept-Encoding"), "identity");
  auto events = f.events.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().message, "已下载资源 mods/a.jar");
  EXPECT_EQ(events.back().downloaded_bytes, 3u);  // no declared size: the bytes written count
}

TEST(PackResource, AddressesAreTriedInOrder) {
  // Each case builds its addresses from the running server. A failing address moves on to the next
  // one, and when every address fails, the error is the last one's.
  struct Case {
    const char* name;
    std::vector<std::string> (*downloads)(const FakeHttpServer&);
    bool ok;
    std::string error;
  } cases[] = {
      {"a refused scheme first, then a good address",
       [](const FakeHttpServer& s) { return std::vector<std::string>{"ftp://files.invalid/a.jar", s.url("/good")}; },
       true, ""},
      {"a 404 first, then a good address",
       [](const FakeHttpServer& s) { return std::vector<std::string>{s.url("/missing"), s.url("/good")}; }, true, ""},
      {"only refused addresses end with the last refusal",
       [](const FakeHttpServer&) {
         // ftp is refused, and plain http to any host but localhost is refused too. The error
         // reported is the second and last refusal.
         return std::vector<std::string>{"ftp://files.invalid/a.jar", "http://files.invalid/a.jar"};
       },
       false, "Plain HTTP downloads are only allowed for localhost"},
      {"credentials are refused whatever the scheme",
       [](const FakeHttpServer&) { return std::vector<std::string>{"https://u:p@files.invalid/a.jar"}; }, false,
       "Download URL must not include credentials"},
      {"a 404 alone names the address and the status",
       [](const FakeHttpServer& s) { return std::vector<std::string>{s.url("/missing")}; }, false, "404"},
      {"no addresses", [](const FakeHttpServer&) { return std::vector<std::string>{}; }, false,
       "mods/a.jar 缺少 downloads 地址"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceDownload f;
    f.server.route("/good", FakeResponse(200, "jar"));
    auto downloads = c.downloads(f.server);
    auto r = download_pack_resource(f.ctx, f.task("mods/a.jar", downloads, sha512_hex("jar")));
    EXPECT_EQ(bool(r), c.ok);
    if (c.ok) {
      EXPECT_EQ(fakes::read_file(f.dir / "mods/a.jar"), "jar");
    } else {
      // The 404 text contains the server's port, so it is built from the address actually used.
      if (c.error == "404") {
        EXPECT_EQ(r.error().message, "资源下载失败 " + downloads[0] + ": HTTP 404 Not Found");
      } else {
        EXPECT_EQ(r.error().message, c.error);
      }
      EXPECT_FALSE(fs::exists(f.dir / "mods/a.jar"));
    }
    EXPECT_TRUE(f.leftovers().empty());
  }
}

TEST(PackResource, WrongDigestLeavesNeitherTargetNorTemporaryFile) {
  ResourceDownload f;
  f.server.route("/a.jar", FakeResponse(200, "evil"));
  f.server.route("/b.jar", FakeResponse(200, "also evil"));
  // Both addresses answer 200 with a wrong body. After the first fails its check the second is
  // tried, and the error reports the digest of the last body, "also evil".
  auto r = download_pack_resource(f.ctx, f.task("mods/a.jar", {f.server.url("/a.jar"), f.server.url("/b.jar")},
                                                sha512_hex("jar")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "mods/a.jar SHA512 校验失败，期望 " + sha512_hex("jar") + "，实际 " + sha512_hex("also evil"));
  EXPECT_FALSE(fs::exists(f.dir / "mods/a.jar"));
  EXPECT_TRUE(f.leftovers().empty());
}

TEST(PackResource, FallsBackToSha1WhenThePackGivesNoSha512) {
  ResourceDownload f;
  f.server.route("/a.jar", FakeResponse(200, "evil"));
  auto t = f.task("mods/a.jar", {f.server.url("/a.jar")});
  // Only sha1 is set, so the check falls back to it and the error names SHA1.
  t.file.hashes["sha1"] = fakes::sha1_hex("jar");
  auto r = download_pack_resource(f.ctx, t);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "mods/a.jar SHA1 校验失败，期望 " + fakes::sha1_hex("jar") + "，实际 " + fakes::sha1_hex("evil"));
}

TEST(PackResource, BlankDigestChecksNothing) {
  ResourceDownload f;
  f.server.route("/a.jar", FakeResponse(200, "anything"));
  // A digest of blanks trims to nothing and is treated as no digest at all.
  auto r = download_pack_resource(f.ctx, f.task("mods/a.jar", {f.server.url("/a.jar")}, "   "));
  ASSERT_TRUE(r) << r.error().message;
}

TEST(PackResource, SizeMismatchIsLoggedOnlyUnlessTheSizeIsExact) {
  ResourceDownload f;
  // The body is 120 bytes against a declared 100. With size_is_exact false the file is kept and a
  // single log line records the mismatch; with it true the download fails and no target is left.
  std::string body(120, 'x');
  f.server.route("/a.jar", FakeResponse(200, body));
  auto loose = f.task("mods/a.jar", {f.server.url("/a.jar")}, std::nullopt, 100);
  ASSERT_TRUE(download_pack_resource(f.ctx, loose));
  EXPECT_EQ(f.log.lines(), std::vector<std::string>{"[MRPACK] Content-Length mismatch for mods/a.jar: expected 100, got 120"});

  auto exact = f.task("mods/b.jar", {f.server.url("/a.jar")}, std::nullopt, 100);
  exact.size_is_exact = true;
  auto r = download_pack_resource(f.ctx, exact);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "mods/b.jar 大小校验失败，期望 100，实际 120");
  EXPECT_FALSE(fs::exists(f.dir / "mods/b.jar"));
}

TEST(PackResource, RedirectToPlainHttpOnAForeignHostIsRefused) {
  ResourceDownload f;
  // The listed address is accepted, but it redirects to plain http on a foreign host. The redirect
  // target is held to the same rule as a listed address.
  f.server.route("/a.jar", fakes::redirect_to("http://cdn.invalid/a.jar"));
  auto r = download_pack_resource(f.ctx, f.task("mods/a.jar", {f.server.url("/a.jar")}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Plain HTTP downloads are only allowed for localhost");
  EXPECT_FALSE(fs::exists(f.dir / "mods/a.jar"));
}

TEST(PackResource, StalledBodyFailsAndLeavesNoFile) {
  ResourceDownload f;
  FakeResponse stalled(200, std::string(1000, 'x'));
  stalled.stall_at = 10;
  f.server.route("/a.jar", stalled);
  core::HttpClient quick(fakes::quick_stall(modrinth_download_client_settings()));
  // A separate context uses the quick-stall client and no log sink, so the stall ends the download
  // soon.
  PackDownloadContext ctx{quick, f.progress, f.events, {"pack", "v1", "Inst"}, {}, "下载队列已关闭", {}};
  auto r = download_pack_resource(ctx, f.task("mods/a.jar", {f.server.url("/a.jar")}));
  ASSERT_FALSE(r);
  // Only the prefix is fixed. The rest is the client's own error text.
  EXPECT_TRUE(r.error().message.starts_with("接收资源数据失败 mods/a.jar (" + f.server.url("/a.jar") + "): "))
      << r.error().message;
  EXPECT_FALSE(fs::exists(f.dir / "mods/a.jar"));
  EXPECT_TRUE(f.leftovers().empty());
}

TEST(PackDownloads, AtMostSixRunAtOnceAndResultsKeepTaskOrder) {
  ResourceDownload f;
  // The answers wait for six requests in flight, then stay a while: a client that allowed more
  // than six at once would push the gauge past six.
  FakeResponse held(200, "x");
  held.hold_until_in_flight = 6;
  held.delay_before = std::chrono::milliseconds(100);
  std::vector<PackFileTask> tasks;
  for (int i = 0; i < 8; ++i) {
    std::string path = "/f" + std::to_string(i);
    f.server.route(path, held);
    tasks.push_back(f.task("mods/f" + std::to_string(i) + ".jar", {f.server.url(path)}));
  }
  // Only the last task points at a missing address, so it alone fails.
  tasks[7].file.downloads = {f.server.url("/missing")};
  auto results = run_pack_downloads(f.ctx, tasks);
  ASSERT_EQ(results.size(), 8u);
  // With 8 tasks and answers held until 6 are in flight, a maximum of exactly 6 shows both the cap
  // and that the cap is reached.
  EXPECT_EQ(f.server.max_in_flight(), 6u);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    // A result holds a failure record only for a file that failed, and a success is an empty
    // value.
    EXPECT_EQ(results[i].has_value(), i == 7) << (results[i] ? *results[i]->error : "");
  }
  ASSERT_TRUE(results[7]);
  EXPECT_EQ(results[7]->path, "mods/f7.jar");
  // file_name is the last part of the task's path.
  EXPECT_EQ(results[7]->file_name, "f7.jar");
  EXPECT_EQ(results[7]->downloads, std::vector<std::string>{f.server.url("/missing")});
  EXPECT_EQ(results[7]->error, "资源下载失败 " + f.server.url("/missing") + ": HTTP 404 Not Found");
}

TEST(PackDownloads, AStoppedRunRecordsTheClosedQueueForFilesNotStarted) {
  ResourceDownload f;
  std::stop_source stop;
  // Stopping before the run means no task starts and no request is sent. Each result holds the
  // context's closed_text as its error, even the task with no addresses, which would otherwise
  // fail for that reason.
  stop.request_stop();
  f.ctx.stop = stop.get_token();
  f.ctx.closed_text = "CurseForge 下载队列已关闭";
  auto results = run_pack_downloads(f.ctx, {f.task("mods/a.jar", {f.server.url("/a")}), f.task("mods/b.jar", {})});
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, "CurseForge 下载队列已关闭");
  }
  EXPECT_TRUE(f.server.requests().empty());
}

TEST(PackResource, VerifySha512) {
  ScopedTempDir dir;
  fakes::write_file(dir / "a", "jar");
  // Each value_or default differs from the expected answer, so a failed read cannot pass by
  // accident.
  EXPECT_EQ(verify_file_sha512(dir / "a", sha512_hex("jar")).value_or(false), true);
  EXPECT_EQ(verify_file_sha512(dir / "a", sha512_hex("other")).value_or(true), false);
  EXPECT_EQ(verify_file_sha512(dir / "missing", " ").value_or(false), true);  // nothing expected: not opened
  auto missing = verify_file_sha512(dir / "missing", sha512_hex("jar"));
  ASSERT_FALSE(missing);
  // Open and read failures carry different prefixes, each followed by the system's error text. A
  // folder opens but then fails on read.
  EXPECT_EQ(missing.error().message, "打开文件校验失败: No such file or directory");
  auto folder = verify_file_sha512(dir.path(), sha512_hex("jar"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "读取文件校验失败: Is a directory");
}

}  // namespace
}  // namespace vornic::packs
