/*
 * Tests reuse_cached_instance_file and predownload_launch_files against a loopback FakeHttpServer
 * and temporary folders. The first test builds a group folder of sibling instances. It checks that
 * a library missing from one instance is copied from a sibling whose copy passes the optional
 * SHA-1 record, with one log line and no leftover staging file. World bundles the server, an HTTP
 * client, a process launcher, two temp folders and a captured log. Its task() both routes the
 * content and returns a matching task. The later tests cover reusing present or outer-launcher
 * copies, handling failures and the empty list.
 */
#include "vornic-launch/predownload.h"

#include <gtest/gtest.h>

#include "tests/fakes/http_fake.h"
#include "tests/vornic-launch/loader_installer_fixture.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

// Hex SHA-1 of the given bytes, used both to build expected records and to let a case's record
// reject a sibling whose content differs.
std::string sha1(std::string_view s) { return vornic::core::sha_hex(vornic::core::DigestKind::Sha1, s); }

TEST(ReuseCachedInstanceFile, FindsTheSameFileInASiblingInstanceOfTheGroup) {
  // The table shows that a holder named "run" or "modpacks" in any letter case lets siblings be
  // searched, while ".modpacks" does not.
  struct Case {
    std::string_view name;
    std::string holder;  // folder above the group
    std::vector<std::pair<std::string, std::string>> siblings;  // instance -> content of its copy
    std::optional<std::string> record_sha1;
    std::optional<std::string> reused;  // content placed, or nothing
  };
  const Case cases[] = {
      {"run_folder", "run", {{"inst2", "copy"}}, std::nullopt, "copy"},
      {"modpacks_any_case", "ModPacks", {{"inst2", "copy"}}, std::nullopt, "copy"},
      {"launcher_own_dot_folder_does_not_match", ".modpacks", {{"inst2", "copy"}}, std::nullopt, std::nullopt},
      {"first_sibling_failing_the_record_is_skipped", "run", {{"inst2", "bad"}, {"inst3", "good"}}, sha1("good"), "good"},
      {"no_sibling_matches_the_record", "run", {{"inst2", "bad"}}, sha1("good"), std::nullopt},
  };
  // Each case gets a fresh temp dir, so siblings from one case never satisfy another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    // The instance lacking the file is inst1 under group g, and siblings are written beside it at
    // the same relative libraries/x.jar path.
    fs::path group = dir / c.holder / "g";
    fs::create_directories(group / "inst1");
    for (const auto& [inst, content] : c.siblings) fakes::write_file(group / inst / "libraries" / "x.jar", content);
    fs::path dest = group / "inst1" / "libraries" / "x.jar";
    std::vector<std::string> log;
    // The check carries only a SHA-1 record and no size; with no record (nullopt) any sibling copy
    // is accepted, as run_folder shows.
    auto r = reuse_cached_instance_file(dest, LaunchFileCheck{std::nullopt, c.record_sha1},
                                        [&](const std::string& l) { log.push_back(l); });
    ASSERT_TRUE(r) << r.error().message;
    // The result is true only when a copy was placed; a search that finds nothing is still a
    // success holding false, not an error.
    EXPECT_EQ(*r, c.reused.has_value());
    if (c.reused) {
      EXPECT_EQ(fakes::read_file(dest), *c.reused);
      ASSERT_EQ(log.size(), 1u);
      EXPECT_TRUE(log[0].starts_with("[LAUNCH] 复用本地实例缓存: ")) << log[0];
      EXPECT_TRUE(log[0].ends_with(" -> " + dest.string())) << log[0];
    } else {
      EXPECT_FALSE(fs::exists(dest));
    }
    // Listing inst1 shows the copy leaves no staging file: only the destination remains, or
    // nothing at all.
    EXPECT_EQ(fakes::list_files(group / "inst1"),
              c.reused ? std::vector<std::string>{"libraries/x.jar"} : std::vector<std::string>{})
        << "no temporary file is left";
  }
}

struct World {
  FakeHttpServer server;
  vornic::core::HttpClient client{fakes::launch_download_settings()};
  vornic::platform::RealProcessLauncher processes;
  ScopedTempDir dir, empty_path;
  std::vector<std::string> log;
  fs::path game = dir / "game";
  fs::path other_launcher = dir / "other" / "libraries";

  LaunchDownloadSetup setup() {
    // Both mirror URLs point at the fake server, and other_launcher is offered as an outer
    // libraries folder to copy from. The empty folder passed last matches the failure text below,
    // in which the curl fallback finds no curl.
    LaunchDownloadSetup s = launch_download_setup(client, processes, server.url("/neoforge"), server.url("/central"),
                                                  {other_launcher}, empty_path.path().string());
    s.log = [this](const std::string& line) { log.push_back(line); };
    return s;
  }
  // Routes the content at /name and returns a task whose size and optional SHA-1 match it, with
  // its destination under game/libraries/org; with_sha1=false leaves the digest empty.
  LaunchDownloadTask task(std::string name, std::string content, bool with_sha1 = true) {
    server.route("/" + name, FakeResponse{200, content});
    return LaunchDownloadTask{content.size(), server.url("/" + name), game / "libraries" / "org" / name, name,
                              with_sha1 ? std::optional(sha1(content)) : std::nullopt};
  }
};

TEST(PredownloadLaunchFiles, ReusesWhatIsPresentAndDownloadsTheRest) {
  World w;
  std::vector<LaunchDownloadTask> tasks{
      w.task("present.jar", "already here"),
      w.task("elsewhere.jar", "from another launcher"),
      w.task("tampered-elsewhere.jar", "the real library"),
      w.task("fresh.jar", "downloaded"),
  };
  // present.jar already sits at its destination with matching bytes, so it must need no request.
  fakes::write_file(tasks[0].destination, "already here");
  fakes::write_file(w.other_launcher / "org" / "elsewhere.jar", "from another launcher");
  // Same length as "the real library", so only the SHA-1 can reject this copy and force a
  // download.
  fakes::write_file(w.other_launcher / "org" / "tampered-elsewhere.jar", "the fake library");  // same size
  auto r = predownload_launch_files(tasks, "版本库", false, w.setup());
  ASSERT_TRUE(r) << r.error().message;
  // All four count as done: two reused, two downloaded.
  EXPECT_EQ(*r, 4u);
  EXPECT_EQ(w.server.request_count("/present.jar"), 0u);
  EXPECT_EQ(w.server.request_count("/elsewhere.jar"), 0u);
  EXPECT_EQ(w.server.request_count("/tampered-elsewhere.jar"), 1u) << "a copy failing the SHA-1 is not used";
  EXPECT_EQ(fakes::read_file(tasks[2].destination), "the real library");
  // The first line reports the task count and a concurrency of 8, the last the done count; both
  // carry the label passed in.
  EXPECT_EQ(w.log.front(), "[LAUNCH] 并发预下载 版本库: 4 个任务，并发度 8");
  EXPECT_EQ(w.log.back(), "[LAUNCH] 版本库 预下载完成: 4 个");
  // The outer copy is logged as source -> destination, the source being the same relative org/
  // path under other_launcher.
  std::string copied = "[LAUNCH] 复用外层 libraries 文件: " + (w.other_launcher / "org" / "elsewhere.jar").string() +
                       " -> " + tasks[1].destination.string();
  EXPECT_NE(std::find(w.log.begin(), w.log.end(), copied), w.log.end());
}

TEST(PredownloadLaunchFiles, FailuresStopTheCallOrAreSkipped) {
  // Both modes run on the same two tasks; broken.jar is rerouted to a bare 404 after task()
  // registered it.
  for (bool skip_failures : {false, true}) {
    SCOPED_TRACE(skip_failures ? "skip_failures" : "stop_at_first_failure");
    World w;
    std::vector<LaunchDownloadTask> tasks{w.task("ok.jar", "fine"), w.task("broken.jar", "never served")};
    w.server.route("/broken.jar", fakes::status_only(404));
    // The failure text is the task name followed by the HTTP error and then the curl fallback
    // error for the same URL.
    const std::string failure =
        "broken.jar: HTTP 下载请求失败，HTTP 状态码: 404 Not Found；curl 下载失败: " + tasks[1].url + ": 没有找到 curl";
    const std::string final_line = "[LAUNCH] NeoForge installer 库 预下载完成: 1 个";
    auto r = predownload_launch_files(tasks, "NeoForge installer 库", skip_failures, w.setup());
    auto has_line = [&](const std::string& line) { return std::find(w.log.begin(), w.log.end(), line) != w.log.end(); };
    if (skip_failures) {
      ASSERT_TRUE(r) << r.error().message;
      // With skipping, the failed task is logged and left out of the count, so the final line
      // still reports 1.
      EXPECT_EQ(*r, 1u) << "only the successful task counts";
      EXPECT_TRUE(has_line("[LAUNCH] 跳过预下载失败任务: " + failure));
      EXPECT_EQ(w.log.back(), final_line);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, failure);
      // Without skipping, the error is returned as is and the completion line is never logged.
      EXPECT_FALSE(has_line(final_line));
    }
    // In both modes a failed download leaves nothing at its destination.
    EXPECT_FALSE(fs::exists(tasks[1].destination));
  }
}

TEST(PredownloadLaunchFiles, AnEmptyListIsZeroWithoutALogLine) {
  World w;
  auto r = predownload_launch_files({}, "版本库", false, w.setup());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 0u);
  // An empty list returns 0 before even the start line is logged.
  EXPECT_TRUE(w.log.empty());
}

}  // namespace
}  // namespace vornic::launch
