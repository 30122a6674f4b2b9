/*
 * Tests download_launch_file, which fetches a launch file over HTTP and, when that route fails,
 * retries with the machine's curl, and fallback_download, which runs that curl step. setup_for
 * builds a LaunchDownloadSetup aimed at a loopback server, with mirror routes at /neoforge and
 * /central, a 1000-byte size limit and a log collector. Its search path is normally an empty
 * temporary folder, so curl is not found. A failure message joins the HTTP route's reason and
 * curl's reason with a full-width semicolon, and a failure must leave the destination folder
 * empty. Other tests write shell scripts named curl to pin its error wording, the PATH it is
 * looked up on, and the environment it receives.
 */
#include "vornic-launch/launch_download.h"
#include "vornic-launch/launch_fallback.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/fakes/fake_process_launcher.h"
#include "tests/vornic-launch/loader_installer_fixture.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

std::string fill(std::string text, const FakeHttpServer& server) {
  // Replaces every six-character "{base}" with the server's base URL, so that expected messages
  // can be written before the server exists.
  for (std::size_t at; (at = text.find("{base}")) != std::string::npos;) text.replace(at, 6, server.base_url());
  return text;
}

// The launcher's download client (loopback admitted by the launch URL policy) and the real
// process launcher, as the application's services give them to a launch.
const vornic::core::HttpClient& launch_client() {
  // One client for every test here, built from the launch download settings that admit loopback
  // addresses.
  static const vornic::core::HttpClient client{fakes::launch_download_settings()};
  return client;
}
vornic::platform::ProcessLauncher& real_processes() {
  static vornic::platform::RealProcessLauncher processes;
  return processes;
}

// A setup on loopback: the mirror rule points at /neoforge and /central of the fake, and the
// fallback's PATH holds no curl unless a case asks for the machine's.
LaunchDownloadSetup setup_for(const FakeHttpServer& server, const ScopedTempDir& empty_path,
                              std::vector<std::string>* log) {
  // The two mirror URLs point into the server, and the given folder's path becomes the PATH that
  // curl is searched for on.
  LaunchDownloadSetup s =
      launch_download_setup(launch_client(), real_processes(), server.url("/neoforge"), server.url("/central"), {},
                            empty_path.path().string());
  // With limit 1000, a body of exactly 1000 bytes is kept and a declared length of 1001 is
  // refused.
  s.size_limit = 1000;  // the real limit is 512 MiB; the rule is the same
  // The log vector is captured by pointer and must outlive every use of the setup.
  s.log = [log](const std::string& line) { log->push_back(line); };
  return s;
}

TEST(DownloadLaunchFile, RoutesCandidatesAndChecks) {
  const std::string good(1000, 'g');  // exactly at the limit: accepted
  const std::string good_sha1 = vornic::core::sha_hex(vornic::core::DigestKind::Sha1, good);
  const std::string asm_path = "/neoforge/org/ow2/asm/asm/9.7/asm-9.7.jar";
  const std::string central_path = "/central/org/ow2/asm/asm/9.7/asm-9.7.jar";
  FakeResponse too_large{200, "x"};
  // Declares 1001 bytes but sends one, so only the declared length can trip the limit; its error
  // differs from the streaming case.
  too_large.declared_length = 1001;
  FakeResponse endless{200, std::string(1500, 'e')};
  // Chunked and with no declared length, so the 1500 bytes pass the limit only while being read.
  endless.chunked = true;
  struct Case {
    std::string_view name;
    std::string path;  // requested on the fake
    std::vector<std::pair<std::string, FakeResponse>> routes;
    std::optional<std::string> sha1;
    std::string error;  // empty: `good` is stored
  };
  // For the asm artifact, a failed /neoforge request is retried on the same path under /central.
  // When both fail, the message and curl's attempt name the central URL, the last route tried.
  const Case cases[] = {
      {"stored", "/lib.jar", {{"/lib.jar", FakeResponse{200, good}}}, good_sha1, ""},
      {"status_then_missing_fallback", "/lib.jar", {{"/lib.jar", fakes::status_only(404, "<html>")}}, std::nullopt,
       "HTTP 下载请求失败，HTTP 状态码: 404 Not Found；curl 下载失败: {base}/lib.jar: 没有找到 curl"},
      {"asm_mirror_after_both_routes_failed", asm_path,
       {{asm_path, fakes::status_only(502)}, {central_path, FakeResponse{200, good}}}, good_sha1, ""},
      {"asm_mirror_failing_too_reports_central", asm_path,
       {{asm_path, fakes::status_only(502)}, {central_path, fakes::status_only(404)}}, std::nullopt,
       "HTTP 下载请求失败，HTTP 状态码: 404 Not Found；curl 下载失败: {base}" + central_path + ": 没有找到 curl"},
      {"declared_too_large", "/big.jar", {{"/big.jar", too_large}}, std::nullopt,
       "Launcher download is too large: {base}/big.jar；curl 下载失败: {base}/big.jar: 没有找到 curl"},
      {"exceeds_limit_while_streaming", "/big.jar", {{"/big.jar", endless}}, std::nullopt,
       "Launcher download exceeded size limit: {base}/big.jar；curl 下载失败: {base}/big.jar: 没有找到 curl"},
      {"sha1_differs_from_record", "/lib.jar", {{"/lib.jar", FakeResponse{200, "tampered"}}}, good_sha1,
       "SHA1 mismatch: expected " + good_sha1 + ", got " +
           vornic::core::sha_hex(vornic::core::DigestKind::Sha1, "tampered") + "；curl 下载失败: {base}/lib.jar: 没有找到 curl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer server;
    ScopedTempDir dir, empty_path;
    for (const auto& [path, response] : c.routes) server.route(path, response);
    std::vector<std::string> log;
    fs::path dest = dir / "libraries" / "lib.jar";
    // Only the SHA-1 is checked; the first check field is left unset.
    auto r = download_launch_file(server.url(c.path), dest, LaunchFileCheck{std::nullopt, c.sha1},
                                  setup_for(server, empty_path, &log));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(fakes::read_file(dest), good);
      // A successful download leaves the destination file and nothing else, such as a temporary
      // copy.
      EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{"libraries/lib.jar"});
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, fill(c.error, server));
      EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{});
    }
  }
}

// A plain http URL to a non-loopback host is refused before any request is made. The runnable curl
// on PATH shows that the refusal also skips the fallback: nothing is spawned and the server sees
// no request.
TEST(DownloadLaunchFile, APlainHttpAddressElsewhereIsRefusedWithoutFallback) {
  FakeHttpServer server;
  ScopedTempDir dir, bin;
  fakes::write_file(bin / "curl", "#!/bin/sh\nexit 0\n");
  ::chmod((bin / "curl").c_str(), 0755);
  std::vector<std::string> log;
  LaunchDownloadSetup s = setup_for(server, bin, &log);
  vornic::fakes::FakeProcessLauncher processes;
  s.processes = &processes;
  auto r = download_launch_file("http://libraries.example.invalid/a.jar", dir / "a.jar", {}, s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Plain HTTP launcher downloads are only allowed for localhost");
  EXPECT_TRUE(processes.spawned().empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST(DownloadLaunchFile, TheCurlFallbackFetchesWhenOurRouteFailed) {
  // Needs the machine's curl, because the fallback really runs it against the loopback server.
  if (!fs::exists("/usr/bin/curl")) GTEST_SKIP() << "no curl on this machine";
  const std::string good = "library bytes";
  const std::string good_sha1 = vornic::core::sha_hex(vornic::core::DigestKind::Sha1, good);
  struct Case {
    std::string_view name;
    std::string second_answer;
    bool stored;
  };
  const Case cases[] = {
      {"checked_copy_is_stored", good, true},
      {"copy_failing_the_record_is_dropped", "tampered", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer server;
    ScopedTempDir dir, unused;
    // The first answer goes to the launcher's own request and the second to curl's, so exactly two
    // requests mean neither route retried.
    server.route_sequence("/lib.jar", {fakes::status_only(500), FakeResponse{200, c.second_answer}});
    std::vector<std::string> log;
    LaunchDownloadSetup s = setup_for(server, unused, &log);
    // Points the search path at the folder that holds the machine's curl.
    s.search_path = "/usr/bin";
    fs::path dest = dir / "lib.jar";
    auto r = download_launch_file(server.url("/lib.jar"), dest, LaunchFileCheck{std::nullopt, good_sha1}, s);
    EXPECT_EQ(r.has_value(), c.stored) << (r ? "" : r.error().message);
    EXPECT_EQ(server.request_count("/lib.jar"), 2u);
    // A copy that fails the SHA-1 record is deleted, not kept.
    EXPECT_EQ(fakes::list_files(dir.path()), c.stored ? std::vector<std::string>{"lib.jar"} : std::vector<std::string>{});
    if (c.stored) {
      EXPECT_EQ(fakes::read_file(dest), good);
    }
  }
}

// A failed fallback says why in curl's own words: its last line of error output, else what its
// exit status means; a copy curl saved but the checks refused says which check.
TEST(DownloadLaunchFile, TheCurlFallbackSaysWhyItFailed) {
  const std::string good_sha1 = vornic::core::sha_hex(vornic::core::DigestKind::Sha1, "library bytes");
  // Writes `text` to the file curl was told to save to.
  const std::string save = "while [ $# -gt 0 ]; do [ \"$1\" = --output ] && printf '%s' \"$TEXT\" > \"$2\"; shift; done\n";
  struct Case {
    std::string_view name;
    std::string script;  // the stand-in curl's body
    std::string reason;
  };
  const Case cases[] = {
      {"its last line of error output",
       "echo 'curl: (7) Failed to connect to 127.0.0.1 port 9: Connection refused' >&2\n"
       "echo 'curl: (6) Could not resolve host: libraries.quenvar.invalid  ' >&2\nexit 6\n",
       "curl: (6) Could not resolve host: libraries.quenvar.invalid"},
      {"a known exit code without output", "exit 28\n", "curl 退出码 28（操作超时）"},
      {"an unknown exit code without output", "echo >&2\nexit 99\n", "curl 退出码 99"},
      {"killed by a signal", "kill -9 $$\n", "curl 被信号 9 终止"},
      {"no file saved", "exit 0\n", "curl 没有写出文件"},
      {"a copy failing the record", "TEXT=tampered\n" + save, "SHA-1 与记录不符"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer server;
    server.route("/lib.jar", fakes::status_only(500));
    ScopedTempDir dir, bin;
    fakes::write_file(bin / "curl", "#!/bin/sh\n" + c.script);
    ::chmod((bin / "curl").c_str(), 0755);
    std::vector<std::string> log;
    auto r = download_launch_file(server.url("/lib.jar"), dir / "lib.jar", LaunchFileCheck{std::nullopt, good_sha1},
                                  setup_for(server, bin, &log));
    ASSERT_FALSE(r);
    // The HTTP route always fails with 500 first, so every message starts with that reason.
    EXPECT_EQ(r.error().message, fill("HTTP 下载请求失败，HTTP 状态码: 500 Internal Server Error；curl 下载失败: {base}/lib.jar: ",
                                      server) + c.reason);
    EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{});
  }
}

// The PATH curl is looked for on is the one the set-up carries, which the launch takes from the
// launcher's environment: without one there, the process's own is not read behind its back.
TEST(DownloadLaunchFile, TheCurlFallbackIsLookedForOnTheSetUpsPathAlone) {
  ScopedTempDir dir, with_curl, without_curl;
  fakes::write_file(with_curl / "curl", "#!/bin/sh\nexit 22\n");
  ::chmod((with_curl / "curl").c_str(), 0755);
  struct Case {
    std::string_view name;
    // When this is absent or empty, curl is not looked for at all, even though the process PATH
    // holds one.
    std::optional<std::string> set_up;
    std::string process;  // the process's own PATH meanwhile
    bool tried;
  };
  const Case cases[] = {
      {"the set-up's PATH", with_curl.path().string(), without_curl.path().string(), true},
      {"none in the set-up", std::nullopt, with_curl.path().string(), false},
      {"an empty one in the set-up", "", with_curl.path().string(), false},
  };
  const char* before = std::getenv("PATH");
  // The process's own PATH, kept so it can be restored after each case.
  const std::string own = before != nullptr ? before : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer server;
    std::vector<std::string> log;
    LaunchDownloadSetup s = setup_for(server, without_curl, &log);
    s.search_path = c.set_up;
    vornic::fakes::FakeProcessLauncher processes;
    // Every run the launcher is asked for reports exit 22 without running anything, so only the
    // spawn records matter.
    processes.set_default_run({.status = vornic::platform::ExitStatus::exited(22)});
    s.processes = &processes;
    ::setenv("PATH", c.process.c_str(), 1);
    // Called directly: when curl saves nothing, the result is a value with saved false, not an
    // error.
    auto r = fallback_download(server.url("/lib.jar"), dir / "lib.jar", LaunchFileCheck{}, s, {});
    ::setenv("PATH", own.c_str(), 1);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r->saved);
    const auto spawned = processes.spawned();
    ASSERT_EQ(spawned.size(), c.tried ? 1u : 0u);
    if (c.tried) {
      // The program is spawned by the full path found on the set-up's PATH.
      EXPECT_EQ(spawned[0].program, with_curl / "curl");
    }
  }
}

// curl is a program of the machine's: it never sees the launcher's keys.
TEST(DownloadLaunchFile, TheCurlFallbackGetsNoLauncherKeys) {
  ::setenv("CURSEFORGE_API_KEY", "cf-planted-key", 1);
  ::setenv("MICROSOFT_AUTH_CLIENT_ID", "planted-client-id", 1);
  FakeHttpServer server;
  ScopedTempDir dir, bin;
  const fs::path seen = dir / "seen-environment";
  const fs::path curl = bin / "curl";
  // The script dumps its environment to a file, then fails, so nothing is saved.
  fakes::write_file(curl, "#!/bin/sh\nenv > '" + seen.string() + "'\nexit 22\n");
  ::chmod(curl.c_str(), 0755);
  std::vector<std::string> log;
  LaunchDownloadSetup s = setup_for(server, bin, &log);
  auto r = fallback_download(server.url("/lib.jar"), dir / "lib.jar", LaunchFileCheck{}, s, {});
  ::unsetenv("CURSEFORGE_API_KEY");
  ::unsetenv("MICROSOFT_AUTH_CLIENT_ID");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_FALSE(r->saved);
  const std::string environment = fakes::read_file(seen);
  // PATH must be passed on, which also shows the dump is not empty; neither planted value may
  // appear in it.
  EXPECT_NE(environment.find("PATH="), std::string::npos) << environment;
  EXPECT_EQ(environment.find("planted"), std::string::npos) << environment;
}

}  // namespace
}  // namespace vornic::launch
