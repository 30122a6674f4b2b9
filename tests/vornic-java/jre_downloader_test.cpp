/*
 * Tests install_java_runtime against a loopback HTTP server standing in for the four distribution
 * services, and tests remove_dead_install_leftovers. FakeDistributions routes each service under
 * its own path prefix and builds RuntimeSources for a fixed linux x64 platform. Each test routes
 * metadata and an archive, installs into a temporary runtimes folder, then checks the returned
 * java path, the checksum handling and exactly which files remain. A success must leave only the
 * unpacked runtime under its distribution folder, and every failure or stop must leave the folder
 * as it was.
 */
#include "vornic-java/jre_downloader.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process_launcher.h"
#include "tests/fakes/dead_process.h"
#include "tests/fakes/fake_runtime_archive.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"
#include "vornic-java/java_probe.h"

namespace vornic::java {
namespace {
namespace fs = std::filesystem;

// A fixed platform lets the routed asset answers hard-code linux and x64 whatever the host is.
const JavaPlatform kRuntimePlatform{"linux", "x64", "tar.gz"};
// The top folder of every fake archive; an install lands at <distribution folder>/kTop/bin/java.
constexpr std::string_view kTop = "jdk-17.0.10+7-jre";

std::string runtime_archive() {
  return fakes::fake_runtime_tar_gz(std::string(kTop), fakes::openjdk_printing("17.0.10"));
}

fakes::FakeResponse answer(std::string body, int status = 200) {
  fakes::FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

std::string sha256(std::string_view bytes) {
  return core::sha_hex(core::DigestKind::Sha256, bytes);
}

// A loopback stand-in for the four distribution services, serving one archive.
struct FakeDistributions {
  fakes::FakeHttpServer server;
  core::ServiceEndpoints endpoints;
  core::HttpClient client{core::shared_http_client_settings()};

  FakeDistributions() {
    endpoints.adoptium_api = server.base_url() + "/adoptium";
    endpoints.azul_api = server.base_url() + "/azul";
    endpoints.foojay_api = server.base_url() + "/foojay";
    endpoints.graalvm_download = server.base_url() + "/graalvm";
  }

  RuntimeSources sources() const { return RuntimeSources{client, endpoints, kRuntimePlatform}; }

  // Temurin's assets answer naming `archive_path` with `checksum` (omitted when empty).
  void temurin_answer(const std::string& archive_path, const std::string& checksum,
                      std::size_t size) {
    // The package object is built by hand so the checksum field can be left out entirely.
    std::string package =
        R"({"link":")" + server.url(archive_path) + R"(","name":"OpenJDK17U-jre_x64_linux.tar.gz")";
    if (!checksum.empty()) package += R"(,"checksum":")" + checksum + R"(")";
    package += R"(,"size":)" + std::to_string(size) + "}";
    server.route(
        "/adoptium/v3/assets/feature_releases/17/ga",
        answer(R"([{"binaries":[{"os":"linux","architecture":"x64","image_type":"jre","package":)" +
               package + "}]}]"));
  }

  void serve_archive(const std::string& path, std::string bytes) {
    server.route(path, answer(std::move(bytes)));
  }

  JreResult<fs::path> install(const fs::path& runtimes,
                              JavaDistribution d = JavaDistribution::Temurin) {
    return install_java_runtime(sources(), runtimes, d, 17);
  }
};

bool is_executable(const fs::path& path) {
  struct stat st {};
  // Requires all three execute bits and neither setuid nor setgid (06000), so an unpacked runtime
  // must be runnable by everyone without special modes.
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0111) == 0111 && (st.st_mode & 06000) == 0;
}

TEST(JreDownloader, InstallsACheckedRuntimeFromEachDistribution) {
  std::string archive = runtime_archive();
  std::string digest = sha256(archive);
  struct Case {
    std::string_view name;
    JavaDistribution distribution;
    std::string_view folder;
    std::function<void(FakeDistributions&)> routes;
  };
  // Each distribution reaches the archive its own way. temurin uses the checksum in its asset
  // list, zulu looks the hash up again by package_uuid, and liberica uses a package id whose
  // redirect link leads to the archive. graalvm uses a fixed file name with a .sha256 file beside
  // it.
  const Case cases[] = {
      {"temurin", JavaDistribution::Temurin, "temurin_17",
       [&](FakeDistributions& f) {
         f.temurin_answer("/files/temurin.tar.gz", digest, archive.size());
         f.serve_archive("/files/temurin.tar.gz", archive);
       }},
      {"zulu", JavaDistribution::Zulu, "zulu_17",
       [&](FakeDistributions& f) {
         f.server.route("/azul/metadata/v1/zulu/packages",
                        answer(R"([{"download_url":")" + f.server.url("/files/zulu.tar.gz") +
                               R"(","package_uuid":"5c1f-0e"}])"));
         f.server.route("/azul/metadata/v1/zulu/packages/5c1f-0e",
                        answer(R"({"sha256_hash":")" + digest + R"("})"));
         f.serve_archive("/files/zulu.tar.gz", archive);
       }},
      {"liberica", JavaDistribution::Liberica, "liberica_17",
       [&](FakeDistributions& f) {
         f.server.route(
             "/foojay/disco/v3.0/packages",
             answer(R"({"result":[{"id":"b19c6478","links":{"pkg_download_redirect":")" +
                    f.server.url("/foojay/disco/v3.0/ids/b19c6478/redirect") + R"("}}]})"));
         f.server.route(
             "/foojay/disco/v3.0/ids/b19c6478",
             answer(R"({"result":[{"checksum":")" + digest + R"(","checksum_type":"sha256"}]})"));
         f.server.route("/foojay/disco/v3.0/ids/b19c6478/redirect",
                        fakes::redirect_to(f.server.url("/files/lib.tar.gz")));
         f.serve_archive("/files/lib.tar.gz", archive);
       }},
      {"graalvm", JavaDistribution::GraalVM, "graalvm_17",
       [&](FakeDistributions& f) {
         std::string path = "/graalvm/17/archive/graalvm-jdk-17.0.12_linux-x64_bin.tar.gz";
         f.serve_archive(path, archive);
         // The digest file ends in a newline, which the installer must trim before comparing.
         f.server.route(path + ".sha256", answer(digest + "\n"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDistributions f;
    c.routes(f);
    fakes::ScopedTempDir runtimes;
    auto java = f.install(runtimes.path(), c.distribution);
    ASSERT_TRUE(java) << java.error().message;
    EXPECT_EQ(*java, runtimes.path() / c.folder / kTop / "bin" / "java");
    EXPECT_TRUE(is_executable(*java));
    platform::RealProcessLauncher launcher;
    EXPECT_EQ(probe_java_version(launcher, *java).output.major, 17u);  // the unpacked script runs
    // Only the install is left: no archive, no staging folder.
    EXPECT_EQ(
        fakes::list_files(runtimes.path()),
        (std::vector<std::string>{std::string(c.folder) + "/" + std::string(kTop) + "/bin/java",
                                  std::string(c.folder) + "/" + std::string(kTop) + "/lib/modules",
                                  std::string(c.folder) + "/" + std::string(kTop) + "/release"}));
  }
}

TEST(JreDownloader, ReplacesAnEarlierInstallOnlyWithACheckedOne) {
  std::string archive = runtime_archive();
  // The same top folder with a different runtime inside, so only the digest tells the two archives
  // apart.
  std::string tampered =
      fakes::fake_runtime_tar_gz(std::string(kTop), fakes::openjdk_printing("1.8.0_402"));
  struct Case {
    std::string_view name;
    std::string served;
    std::string checksum;
    std::string error_prefix;  // empty: installed
    std::size_t archive_requests;
  };
  // The old install goes only once a checked archive is in. A missing or non-hex digest is refused
  // before the archive is requested, hence zero requests.
  const Case cases[] = {
      {"checked archive replaces the old folder", archive, sha256(archive), "", 1},
      {"tampered archive refused", tampered, sha256(archive),
       "Download failed: SHA256 mismatch: expected " + sha256(archive) + ", got " +
           sha256(tampered),
       1},
      {"no published checksum refused before download", archive, "",
       "Download failed: Failed to get download URL: No checksum published for Temurin", 0},
      {"digest that is not hex refused", archive, std::string(64, 'z'),
       "Download failed: Failed to get download URL: No checksum published for Temurin", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDistributions f;
    f.temurin_answer("/files/t.tar.gz", c.checksum, c.served.size());
    f.serve_archive("/files/t.tar.gz", c.served);
    fakes::ScopedTempDir runtimes;
    // An earlier install in the same distribution folder, which must be gone after a success and
    // untouched after every refusal.
    fakes::write_file(runtimes / "temurin_17/old-jre/bin/java", "old");
    auto java = f.install(runtimes.path());
    EXPECT_EQ(f.server.request_count("/files/t.tar.gz"), c.archive_requests);
    std::vector<std::string> left = fakes::list_files(runtimes.path());
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(java) << java.error().message;
      EXPECT_FALSE(fs::exists(runtimes / "temurin_17/old-jre"));
      // The three files are the new runtime's bin/java, lib/modules and release.
      EXPECT_EQ(left.size(), 3u);
    } else {
      ASSERT_FALSE(java);
      EXPECT_EQ(java.error().kind, JreErrorKind::Download);
      EXPECT_EQ(java.error().message, c.error_prefix);
      // Nothing of the refused archive reached the disk; the old install is untouched.
      EXPECT_EQ(left, std::vector<std::string>{"temurin_17/old-jre/bin/java"});
    }
  }
}

TEST(JreDownloader, ReportsArchivesAndAnswersThatCannotBeInstalled) {
  std::string flat = fakes::make_tar_gz(
      {{"bin/", "", 0755},
       {"bin/java", fakes::fake_java_script(fakes::openjdk_printing("17.0.1")), 0755}});
  // Bytes that are not gzip, served with a digest matching them, so the failure comes from
  // extraction rather than from the checksum.
  std::string not_gzip = "PK\x03\x04 not a runtime";
  struct Case {
    std::string_view name;
    std::string served;
    int status;
    std::string error_prefix;
  };
  const Case cases[] = {
      // The first entry is "bin", so its "bin/java" is looked for.
      {"archive without a top folder", flat, 200, "JRE not found at "},
      {"damaged archive", not_gzip, 200, "Extraction failed: ZIP extraction failed: "},
      {"archive missing on the server", "", 404,
       "Download failed: Download failed: HTTP request failed: HTTP 404 Not Found for "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDistributions f;
    // The published digest always matches what is served, so each case fails only for the reason
    // it names.
    f.temurin_answer("/files/t.tar.gz", sha256(c.served), c.served.size());
    f.server.route("/files/t.tar.gz", answer(c.served, c.status));
    fakes::ScopedTempDir runtimes;
    auto java = f.install(runtimes.path());
    ASSERT_FALSE(java);
    EXPECT_TRUE(java.error().message.starts_with(c.error_prefix)) << java.error().message;
    // No case leaves anything behind, not even the distribution folder.
    EXPECT_TRUE(fakes::list_files(runtimes.path()).empty());
  }
  // Repeats the flat case to check the whole message: the missing path is temurin_17/bin/bin/java.
  FakeDistributions f;
  f.temurin_answer("/files/t.tar.gz", sha256(flat), flat.size());
  f.serve_archive("/files/t.tar.gz", flat);
  fakes::ScopedTempDir runtimes;
  EXPECT_EQ(f.install(runtimes.path()).error().message,
            "JRE not found at " + (runtimes / "temurin_17/bin/bin/java").string());
}

TEST(JreDownloader, AStopEndsTheInstallWithNothingLeft) {
  FakeDistributions f;
  std::string archive = runtime_archive();
  f.temurin_answer("/files/t.tar.gz", sha256(archive), archive.size());
  fakes::FakeResponse stalls = answer(archive);
  // stall_at makes the response hang partway, so the download is still running when the stop
  // arrives.
  stalls.stall_at = 100;
  f.server.route("/files/t.tar.gz", stalls);
  fakes::ScopedTempDir runtimes;
  std::stop_source stop;
  std::atomic<bool> done{false};
  // The canceller waits for the first archive request. done lets it leave if the install returns
  // first, so join cannot hang.
  std::jthread canceller([&] {
    // Stops once the archive body has started and stalled.
    while (!done && f.server.request_count("/files/t.tar.gz") == 0) std::this_thread::yield();
    stop.request_stop();
  });
  auto java = install_java_runtime(f.sources(), runtimes.path(), JavaDistribution::Temurin, 17,
                                   stop.get_token());
  done = true;
  canceller.join();
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error().kind, JreErrorKind::Cancelled);
  EXPECT_TRUE(fakes::list_files(runtimes.path()).empty());
}

// An install killed while it unpacked leaves its hidden staging folder and its archive beside the
// installs, and one killed while it downloaded leaves the archive's partial file: the next start
// takes a dead process's, never a running one's, an install or a player's file.
TEST(JreDownloader, TheNextStartTakesWhatAKilledInstallLeft) {
  // dead_process_id names a process that is not running, while this test's own pid is a running
  // one.
  const std::string dead = fakes::dead_process_id();
  const std::string alive = std::to_string(::getpid());
  fakes::ScopedTempDir runtimes;
  struct Leftover {
    std::string path;
    bool removed;
  } leftovers[] = {
      {".temurin_17.download-" + dead + "-11.tmp/jdk-17/lib/modules", true},
      {".temurin_17.download-" + dead + "-11.tmp.archive", true},
      {".zulu_21.download-" + dead + "-12.tmp.archive.download-" + dead + "-13.tmp", true},
      {".temurin_17.download-" + alive + "-14.tmp/jdk-17/lib/modules", false},
      {".temurin_17.download-" + alive + "-14.tmp.archive", false},
      {"temurin_17/jdk-17/bin/java", false},
      {"notes.archive", false},
      {".notes.archive", false},
  };
  // Staging folders and archives named .<folder>.download-<pid>-<n>.tmp, including a nested
  // partial download, must go only when <pid> is dead. A running process's files, a finished
  // install and other names ending in .archive must stay.
  for (const Leftover& l : leftovers) fakes::write_file(runtimes / l.path, "partial");
  remove_dead_install_leftovers(runtimes.path());
  for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(runtimes / l.path), !l.removed) << l.path;
  // The dead staging folder itself must be removed, not only the files inside it.
  EXPECT_FALSE(fs::exists(runtimes / (".temurin_17.download-" + dead + "-11.tmp")));
}

}  // namespace
}  // namespace vornic::java
