/*
 * Runs install_version_files against two loopback HTTP servers: one for libraries, natives JARs
 * and the client JAR, and one for asset objects. GameFiles builds a version one record at a time.
 * Each helper routes a body on a server, derives the record's SHA-1 and size from that body, and
 * lists the path where the file should land under the game root. Tests then vary the answers
 * (held, stalled, failing or wrong bytes), damage files on disk or corrupt records. They check
 * report counts, per-path request counts, error kinds, and that the root holds exactly tree()
 * afterwards.
 */
#include "vornic-launch/installer/installer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using fakes::sha1_hex;

// Writes the entries to a real zip in a scratch folder and returns its bytes, so a natives JAR can
// be served as a plain body; the folder is removed when dir leaves scope.
std::string zip_bytes(const std::vector<fakes::ZipEntry>& entries) {
  fakes::ScopedTempDir dir;
  fakes::write_zip(dir / "n.jar", entries);
  return fakes::read_file(dir / "n.jar");
}

// A function-local static, so every install in the test run shares one client. It is built once,
// thread-safely, from the shared settings with the stall timeout raised to 10 seconds.
core::HttpClient& shared_installer_client() {
  static core::HttpClient client([] {
    core::HttpClientSettings s = core::shared_http_client_settings();
    s.stall_timeout = 10s;
    return s;
  }());
  return client;
}

// A version whose files the loopback server serves; each helper adds a record and its route.
struct GameFiles {
  FakeHttpServer server;        // libraries, natives JARs, the client JAR
  FakeHttpServer asset_server;  // asset objects
  fakes::ScopedTempDir root;
  loaders::Version version;
  // Holds relative paths in call order; tree() sorts a copy so it can be compared with the sorted
  // listing of the root.
  std::vector<std::string> expected_tree;  // files under the root after a complete install

  GameFiles() {
    // The natives list and the asset file start engaged but empty, so native_jar and asset can
    // push through -> without checking first.
    version.natives = std::vector<loaders::Native>{};
    version.assets = loaders::AssetsFile{};
  }

  loaders::VersionDescriptor descriptor() const {
    loaders::VersionDescriptor d;
    d.name = "pack";
    d.game_version = "1.0";
    d.game_root = root.path();
    return d;
  }

  // The answer parameter lets a test hold, delay or stall this reply while the record still
  // carries the real body's SHA-1 and size.
  void library(const std::string& path, const std::string& body, FakeResponse answer = {}) {
    answer.body = body;
    server.route("/libraries/" + path, answer);
    version.libraries.push_back({path, server.url("/libraries/" + path), path, sha1_hex(body), body.size()});
    expected_tree.push_back("libraries/" + path);
  }
  // The JAR itself is expected under libraries/, and only the names in extracted are expected
  // under natives/. An entry such as META-INF/MANIFEST.MF that is left out of that list must not
  // appear on disk.
  void native_jar(const std::string& path, const std::vector<fakes::ZipEntry>& entries,
                  const std::vector<std::string>& extracted) {
    std::string body = zip_bytes(entries);
    server.route("/libraries/" + path, fakes::status_only(200, body));
    version.natives->push_back({path, server.url("/libraries/" + path), path, sha1_hex(body), body.size()});
    expected_tree.push_back("libraries/" + path);
    for (const std::string& name : extracted) expected_tree.push_back("natives/" + name);
  }
  void client(const std::string& body) {
    server.route("/client.jar", fakes::status_only(200, body));
    version.client =
        loaders::Client{"client", server.url("/client.jar"), "pack.jar", sha1_hex(body), body.size()};
    expected_tree.push_back("pack.jar");
  }
  // Objects are stored by hash. A hash "ab12…" is served at "/objects/ab/ab12…" and expected at
  // "assets/objects/ab/ab12…". The returned server path lets tests drop the 9-character
  // "/objects/" prefix with substr(9) to reach the file under assets/objects.
  std::string asset(const std::string& name, const std::string& body, FakeResponse answer = {}) {
    std::string hash = sha1_hex(body);
    std::string path = "/objects/" + hash.substr(0, 2) + "/" + hash;
    answer.body = body;
    asset_server.route(path, answer);
    version.assets->objects[name] = loaders::Asset{hash, body.size(), asset_server.url(path)};
    expected_tree.push_back("assets/objects/" + hash.substr(0, 2) + "/" + hash);
    return path;
  }

  std::vector<std::string> tree() const {
    std::vector<std::string> sorted = expected_tree;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

  InstallResult<void> install(InstallReport* report = nullptr, std::stop_token stop = {}) const {
    InstallOptions options;
    options.client = &shared_installer_client();
    // The tests below expect this configuration to allow at most 50 requests in flight per batch
    // and three attempts for a file that keeps failing.
    options.config = DownloaderConfig{50, 1, 3};
    return install_version_files(descriptor(), version, options, stop, report);
  }
};

TEST(Installer, InstallsEveryKindOfFileFromTheServer) {
  GameFiles g;
  g.library("org/a/a-1.jar", "library a");
  g.library("org/b/b-1.jar", "library b");
  g.native_jar("org/lwjgl/lwjgl-natives-linux.jar",
               {{"linux/x64/org/lwjgl/liblwjgl.so", "so"}, {"META-INF/MANIFEST.MF", "m"}}, {"liblwjgl.so"});
  g.client("client jar bytes");
  g.asset("icons/a.png", "png a");
  g.asset("sounds/b.ogg", "ogg b");

  InstallReport report;
  auto ok = g.install(&report);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(fakes::list_files(g.root.path()), g.tree());  // nothing else, no temporary files
  EXPECT_EQ(fakes::read_file(g.root / "natives" / "liblwjgl.so"), "so");
  EXPECT_EQ(fakes::read_file(g.root / "pack.jar"), "client jar bytes");
  // Six downloads: two libraries, the natives JAR, the client and two assets.
  EXPECT_EQ(report.downloaded, 6u);
  EXPECT_EQ(report.reused, 0u);
  EXPECT_EQ(report.failed, 0u);
}

// Libraries and asset objects come from two servers here, so each batch's own count shows. Held
// answers let the requests pile up to what the batch allows, then stay a while so one more would show.
TEST(Installer, EachBatchKeepsAtMostFiftyInFlight) {
  GameFiles g;
  FakeResponse held;
  held.hold_until_in_flight = 50;
  held.delay_before = 100ms;
  // There are 120 records per server. Each server holds its answers until 50 requests are in
  // flight and then waits 100 ms, so a 51st concurrent request would raise max_in_flight to 51.
  for (int i = 0; i < 120; ++i) {
    g.library("org/l" + std::to_string(i) + ".jar", "library " + std::to_string(i), held);
    g.asset("objects/" + std::to_string(i), "asset " + std::to_string(i), held);
  }

  auto ok = g.install();
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(g.server.max_in_flight(), 50u);
  EXPECT_EQ(g.asset_server.max_in_flight(), 50u);
  EXPECT_EQ(fakes::list_files(g.root.path()), g.tree());
}

TEST(Installer, ASecondRunReusesIntactFilesAndFetchesDamagedOnes) {
  GameFiles g;
  g.library("org/a/a-1.jar", "library a");
  g.library("org/b/b-1.jar", "library b");
  g.native_jar("n/natives.jar", {{"libn.so", "n"}}, {"libn.so"});
  g.client("client");
  std::string damaged_asset = g.asset("x", "asset x");
  g.asset("y", "asset y");
  ASSERT_TRUE(g.install());

  // "library A" has the same 9 bytes of length as "library a", so only the SHA-1 check can catch
  // this damage.
  fakes::write_file(g.root / "libraries" / "org" / "a" / "a-1.jar", "library A");  // same size, other bytes
  fakes::write_file(g.root / "assets" / "objects" / damaged_asset.substr(9), "cut");
  fakes::write_file(g.root / "natives" / "stale.so", "left by another version");
  InstallReport report;
  auto ok = g.install(&report);
  ASSERT_TRUE(ok) << ok.error().text();
  // Downloaded 2 means a-1.jar and the cut asset. Reused 4 means b-1.jar, the natives JAR, the
  // client and asset y.
  EXPECT_EQ(report.downloaded, 2u);
  EXPECT_EQ(report.reused, 4u);
  EXPECT_EQ(fakes::read_file(g.root / "libraries" / "org" / "a" / "a-1.jar"), "library a");
  EXPECT_EQ(g.server.request_count("/libraries/org/a/a-1.jar"), 2u);
  EXPECT_EQ(g.server.request_count("/libraries/org/b/b-1.jar"), 1u);
  EXPECT_EQ(g.asset_server.request_count(damaged_asset), 2u);
  EXPECT_EQ(fakes::list_files(g.root.path()), g.tree());  // the natives folder was rebuilt

  InstallReport third;
  ASSERT_TRUE(g.install(&third));
  EXPECT_EQ(third.downloaded, 0u);
  // With nothing damaged, all six files are reused and no request is sent.
  EXPECT_EQ(third.reused, 6u);
}

// Without a SHA-1 a file is judged by its size, and without either it is fetched again.
TEST(Installer, FilesWithoutDigestAreNeverTakenOnTrust) {
  GameFiles g;
  g.library("org/sized.jar", "sized library");
  g.library("org/bare.jar", "bare library");
  // The first record keeps only its size (13 bytes), and the second loses both SHA-1 and size.
  g.version.libraries[0].sha1.reset();
  g.version.libraries[1].sha1.reset();
  g.version.libraries[1].size.reset();
  // "sized lib" is 9 bytes against the recorded 13, so the size check forces a download. On the
  // second run the size matches and the file is kept. bare.jar has nothing to check against, so it
  // is fetched on both runs.
  fakes::write_file(g.root / "libraries" / "org" / "sized.jar", "sized lib");  // cut short by a failed run
  fakes::write_file(g.root / "libraries" / "org" / "bare.jar", "bare");

  ASSERT_TRUE(g.install());
  EXPECT_EQ(fakes::read_file(g.root / "libraries" / "org" / "sized.jar"), "sized library");
  EXPECT_EQ(fakes::read_file(g.root / "libraries" / "org" / "bare.jar"), "bare library");

  ASSERT_TRUE(g.install());
  EXPECT_EQ(g.server.request_count("/libraries/org/sized.jar"), 1u);  // the right size is kept
  EXPECT_EQ(g.server.request_count("/libraries/org/bare.jar"), 2u);
}

TEST(Installer, FailuresStopTheRunAndStoreNoErrorPage) {
  struct Case {
    std::string_view name;
    FakeResponse asset_answer;
    std::string_view text_start;
  };
  // Each case makes only the asset fail. The library still succeeds, which shows that a single
  // failure fails the whole run.
  const Case cases[] = {
      {"asset answered 404", fakes::status_only(404, "<html>missing</html>"),
       "Download failed: HTTP 404 Not Found for "},
      {"asset answered 503", fakes::status_only(503, "busy"),
       "Download failed: HTTP 503 Service Unavailable for "},
      {"asset with other bytes", fakes::status_only(200, "other bytes"),
       "SHA1 verification failed: SHA1 mismatch: expected "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFiles g;
    g.library("org/a.jar", "library a");
    std::string path = g.asset("bad", "asset bytes");
    g.asset_server.route(path, c.asset_answer);

    InstallReport report;
    auto result = g.install(&report);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text().substr(0, c.text_start.size()), c.text_start) << result.error().text();
    EXPECT_EQ(report.failed, 1u);
    // Neither the error page nor the wrong bytes may be stored at the asset's final path.
    EXPECT_FALSE(fs::exists(g.root / "assets" / "objects" / path.substr(9)));
    EXPECT_EQ(g.asset_server.request_count(path), 3u);  // three attempts
  }
}

TEST(Installer, UnsafeRecordsAreRefusedBeforeAnyRequest) {
  GameFiles g;
  g.library("org/a.jar", "library a");
  // "../../outside.jar" climbs out of the libraries folder; the test checks the place two levels
  // above the root stays empty.
  g.version.libraries[0].path = "../../outside.jar";
  auto result = g.install();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, InstallerErrorKind::InvalidFileRecord);
  EXPECT_EQ(g.server.requests().size() + g.asset_server.requests().size(), 0u);
  EXPECT_FALSE(fs::exists(g.root.path().parent_path().parent_path() / "outside.jar"));
}

// The files are checked while the asset objects are planned, yet every record is refused first: a
// bad asset hash leaves even damaged files alone.
TEST(Installer, ABadAssetHashIsRefusedBeforeAnyFileIsChecked) {
  GameFiles g;
  g.library("org/a.jar", "library a");
  g.client("client jar bytes");
  g.asset("icons/a.png", "png a");
  g.asset("icons/b.png", "png b");
  // A hash made of "../" segments would climb out of assets/objects. The record is refused while
  // the two damaged files on disk are left exactly as written.
  g.version.assets->objects["icons/b.png"].hash = "../../../../../../../../../../etc/passwd1";
  fakes::write_file(g.root / "libraries" / "org" / "a.jar", "damaged");
  fakes::write_file(g.root / "pack.jar", "damaged too");

  auto result = g.install();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, InstallerErrorKind::InvalidFileRecord);
  EXPECT_EQ(fakes::read_file(g.root / "libraries" / "org" / "a.jar"), "damaged");
  EXPECT_EQ(fakes::read_file(g.root / "pack.jar"), "damaged too");
  EXPECT_EQ(g.server.requests().size() + g.asset_server.requests().size(), 0u);
}

TEST(Installer, ACancelledRunEndsAndTheNextRunCompletes) {
  GameFiles g;
  g.library("org/a.jar", "library a");
  FakeResponse stalled;
  // The server sends four bytes and then nothing, which keeps the download in flight until the
  // stop is requested.
  stalled.stall_at = 4;  // sends four bytes, then nothing until the server stops
  std::string path = g.asset("big", std::string(64 * 1024, 'b'), stalled);

  std::stop_source stop;
  std::optional<InstallResult<void>> first;
  // first is written on the worker thread and read only after join(), which orders the write
  // before the read.
  std::thread run([&] { first = g.install(nullptr, stop.get_token()); });
  ASSERT_TRUE(g.asset_server.wait_until_in_flight(1));
  stop.request_stop();
  run.join();
  ASSERT_TRUE(first.has_value());
  ASSERT_FALSE(*first);
  EXPECT_EQ(first->error().kind, InstallerErrorKind::Cancelled);
  // The partial body must not sit at the object's final path. The final tree check on the next run
  // also shows no temporary file was left behind.
  EXPECT_FALSE(fs::exists(g.root / "assets" / "objects" / path.substr(9)));  // nothing half-written

  g.asset_server.route(path, fakes::status_only(200, std::string(64 * 1024, 'b')));
  auto second = g.install();
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(fakes::list_files(g.root.path()), g.tree());
}

// The id of a child that has exited and been reaped: no process runs under it.
pid_t dead_pid() {
  // The child exits at once. waitpid reaps it, so its id no longer names even a zombie.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(Installer, RemovesTheTemporaryFilesOfKilledRunsWhereItWrites) {
  const std::string dead = std::to_string(dead_pid());
  const std::string alive = std::to_string(::getpid());
  for (bool up_to_date : {false, true}) {
    SCOPED_TRACE(up_to_date ? "up-to-date run" : "run with downloads");
    GameFiles g;
    g.library("org/a/a-1.jar", "library a");
    g.client("client jar bytes");
    // substr(1) drops the leading "/", so "assets/" + asset names the stored object file.
    const std::string asset = g.asset("icons/a.png", "png a").substr(1);  // "objects/xx/hash"
    if (up_to_date) { ASSERT_TRUE(g.install()); }
    fakes::ScopedTempDir outside;
    fakes::write_file(outside / "keep.txt", "precious");
    struct Leftover {
      std::string path;
      bool removed;
    };
    const Leftover leftovers[] = {
        {"libraries/org/a/a-1.jar.download-" + dead + "-0.tmp", true},
        {"assets/" + asset + ".download-" + dead + "-3.tmp", true},
        {"pack.jar.download-" + dead + "-1.tmp", true},
        {"libraries/org/a/a-1.jar.download-" + alive + "-7.tmp", false},  // a running process's
        {"libraries/org/a/a-1.jar.download-x-1.tmp", false},               // not our naming
        {"saves/w.download-" + dead + "-0.tmp", false},                    // a folder the install never writes
    };
    for (const Leftover& l : leftovers) fakes::write_file(g.root / l.path, "partial");
    // A link named like a leftover is left alone, and what it points at with it.
    fs::create_symlink(outside / "keep.txt", g.root / "libraries/org/a" / ("b.jar.download-" + dead + "-2.tmp"));

    auto ok = g.install();
    ASSERT_TRUE(ok) << ok.error().text();
    for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(g.root / l.path), !l.removed) << l.path;
    EXPECT_TRUE(fs::is_symlink(g.root / "libraries/org/a" / ("b.jar.download-" + dead + "-2.tmp")));
    EXPECT_EQ(fakes::read_file(outside / "keep.txt"), "precious");
  }
}

// Even when every file is reused, the natives folder is rebuilt, as the removal of stale.so shows.
// The only event emitted is InstallUpToDate.
TEST(Installer, AnUpToDateVersionStillRebuildsItsNatives) {
  GameFiles g;
  g.native_jar("n/natives.jar", {{"libn.so", "n"}}, {"libn.so"});
  // on_event is set only for the second install, so events holds just that run's events.
  std::vector<InstallEvent> events;
  ASSERT_TRUE(g.install());
  fakes::write_file(g.root / "natives" / "stale.so", "x");

  InstallOptions options;
  options.client = &shared_installer_client();
  options.on_event = [&](const InstallEvent& e) { events.push_back(e); };
  ASSERT_TRUE(install_version_files(g.descriptor(), g.version, options, {}));
  EXPECT_EQ(fakes::list_files(g.root.path()), g.tree());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<InstallUpToDate>(events[0]));
}

}  // namespace
}  // namespace vornic::launch
