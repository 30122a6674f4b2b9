/*
 * Exercises download_pack_file, which streams one pack archive from a URL into a target path while
 * sending progress events within a band between a start and an end percentage. The ArchiveDownload
 * fixture builds an HTTP client with the pack-archive settings and inherits the fake server, the
 * event recorder and the directory it uses. download() fills in a request whose label is the text
 * that appears in every event message. The tests cover a replaced target, a body without a
 * declared length, refusals before and after the body, a stall, and a refused progress event. Each
 * failure must leave no file in the directory.
 */
#include "vornic-packs/archive_download.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pack_test_support.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-packs/pack_clients.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

struct ArchiveDownload : fakes::DownloadPlace {
  core::HttpClient client{pack_archive_client_settings()};

  // Progress runs from start to end, 20 to 45 by default. The call's value is the declared length
  // of the body, or none when the response declared none.
  PackFileDownload download(std::string url, std::uint8_t start = 20, std::uint8_t end = 45) {
    return PackFileDownload{{"pack", "v1", "Inst"}, std::move(url), dir / "v1.zip", "版本文件", start, end, {}};
  }
  Result<std::optional<std::uint64_t>> run(const PackFileDownload& d) {
    return download_pack_file(client, events, d);
  }
};

TEST(PackArchive, StreamsIntoTheTargetWithStartAndEndEvents) {
  ArchiveDownload f;
  // An older, longer file already sits at the target; it must be fully replaced, so no tail of it
  // may survive past the 100 new bytes.
  fakes::write_file(f.dir / "v1.zip", "an older, longer file at the target");
  f.server.route("/p.zip", FakeResponse(200, std::string(100, 'z')));
  auto r = f.run(f.download(f.server.url("/p.zip")));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, std::optional<std::uint64_t>(100));
  EXPECT_EQ(fakes::read_file(f.dir / "v1.zip"), std::string(100, 'z'));
  EXPECT_EQ(f.server.requests()[0].header("Accept-Encoding"), "identity");
  auto events = f.events.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().message, "开始下载版本文件");
  EXPECT_EQ(events.front().progress, 20);
  EXPECT_EQ(events.front().total_bytes, std::optional<std::uint64_t>(100));
  EXPECT_EQ(events.back().message, "版本文件 下载完成");
  EXPECT_EQ(events.back().progress, 45);
  EXPECT_EQ(events.back().downloaded_bytes, 100u);
  for (const auto& e : events) EXPECT_EQ(e.instance_name, "Inst");
}

TEST(PackArchive, WithoutADeclaredLengthProgressStaysAtTheBandStart) {
  ArchiveDownload f;
  FakeResponse chunked(200, std::string(5000, 'z'));
  chunked.chunked = true;
  f.server.route("/p.zip", chunked);
  auto r = f.run(f.download(f.server.url("/p.zip")));
  ASSERT_TRUE(r) << r.error().message;
  // A chunked body declares no length, so the call succeeds with an empty value. The running
  // messages stay at the band's start of 20, and only the final event reaches 45.
  EXPECT_FALSE(*r);
  auto events = f.events.events();
  ASSERT_GE(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_FALSE(e.total_bytes);
    if (e.message == "正在下载版本文件") {
      EXPECT_EQ(e.progress, 20);
    }
  }
  EXPECT_EQ(events.back().progress, 45);
}

TEST(PackArchive, FailuresLeaveNoFileUnderTheTargetName) {
  struct Case {
    const char* name;
    FakeResponse response;
    std::string url_path;  // empty: a foreign plain http address
    std::optional<std::string> sha256;
    std::string error;
  } cases[] = {
      {"not found", fakes::status_only(404), "/p.zip", {}, "下载请求失败，HTTP 状态码: 404 Not Found"},
      {"declared one byte above the cap",
       [] {
         FakeResponse r(200, "abc");
         // One byte above 2^32 (4294967296), so the declared length alone is refused before any
         // body is stored.
         r.declared_length = 4294967297ULL;
         return r;
       }(),
       "/p.zip", {}, "Download is too large: 4294967297 > 4294967296"},
      {"plain http to a foreign host", FakeResponse(200, "x"), "", {},
       "Plain HTTP downloads are only allowed for localhost"},
      {"redirect to plain http on a foreign host", fakes::redirect_to("http://cdn.invalid/p.zip"), "/p.zip", {},
       "Plain HTTP downloads are only allowed for localhost"},
      {"wrong digest", FakeResponse(200, "evil"), "/p.zip", fakes::sha256_hex("good"),
       "SHA256 校验失败，期望 " + fakes::sha256_hex("good") + "，实际 " + fakes::sha256_hex("evil")},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveDownload f;
    f.server.route("/p.zip", c.response);
    // An empty path stands for a plain-HTTP address on a foreign host. The fake server's own
    // plain-HTTP address is accepted, as the passing tests show.
    auto d = f.download(c.url_path.empty() ? "http://files.invalid/p.zip" : f.server.url(c.url_path));
    d.expected_sha256 = c.sha256;
    auto r = f.run(d);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.error);
    // Not even a partial file may remain anywhere in the directory, whichever step refused.
    EXPECT_TRUE(fakes::list_files(f.dir.path()).empty());
  }
}

// A declared length exactly at the cap passes the up-front check. The three-byte body then ends
// short of it, so the failure comes from receiving.
TEST(PackArchive, ExactlyTheCapIsNotRefusedUpFront) {
  ArchiveDownload f;
  FakeResponse r(200, "abc");
  r.declared_length = 4294967296ULL;  // the body then breaks off: a receive failure, not the cap
  f.server.route("/p.zip", r);
  auto result = f.run(f.download(f.server.url("/p.zip")));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("接收下载数据失败: ")) << result.error().message;
  EXPECT_FALSE(fs::exists(f.dir / "v1.zip"));
}

TEST(PackArchive, StalledBodyFails) {
  ArchiveDownload f;
  core::HttpClient quick(fakes::quick_stall(pack_archive_client_settings()));
  FakeResponse stalled(200, std::string(1000, 'x'));
  // The body stops after 10 bytes, and the client built with the quick stall settings gives up
  // waiting for the rest.
  stalled.stall_at = 10;
  f.server.route("/p.zip", stalled);
  auto r = download_pack_file(quick, f.events, f.download(f.server.url("/p.zip")));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("接收下载数据失败: ")) << r.error().message;
  EXPECT_FALSE(fs::exists(f.dir / "v1.zip"));
}

TEST(PackArchive, RefusedEventEndsTheDownload) {
  ArchiveDownload f;
  f.server.route("/p.zip", FakeResponse(200, "x"));
  // The recorder refuses events, so sending progress fails and that error, with the recorder's
  // reason appended, ends the download.
  f.events.refuse();
  auto r = f.run(f.download(f.server.url("/p.zip")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "发送下载进度失败 window closed");
}

}  // namespace
}  // namespace vornic::packs
