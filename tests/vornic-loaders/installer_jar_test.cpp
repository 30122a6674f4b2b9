/*
 * Tests fetching a Maven-published SHA-1 for an installer and keeping a checked installer file in
 * a game root's cache. fetch_published_sha1 reads the .sha1 file beside a URL and accepts only 40
 * hex digits from a 2xx answer. ensure_checked_installer needs that digest first. It then uses a
 * cached or sibling copy whose SHA-1 matches, or else downloads, checks and writes the file, and
 * returns the digest. installer_file_in refuses any file name that is not a plain single name.
 */
#include "vornic-loaders/installer_jar.h"

#include <gtest/gtest.h>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/test_http_client.h"
#include "vornic-core/sha.h"

namespace vornic::loaders {
namespace {

namespace fs = std::filesystem;

const std::string kInstaller = "PK genuine installer bytes";
// The digest is computed from the served bytes, so a download of kInstaller matches it and the
// other bodies used here do not.
const std::string kSha1 = core::sha_hex(core::DigestKind::Sha1, kInstaller);

TEST(FetchPublishedSha1, TakesFortyHexDigitsFromA2xxAnswer) {
  struct Case {
    std::string_view name;
    fakes::FakeResponse answer;
    std::optional<std::string> digest;
  };
  const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF01";
  // Leading blanks and a trailing file name around the digest are accepted, and its case is kept
  // as served. A wrong length, a 64-digit SHA-256, non-hex letters, a non-2xx status or an empty
  // body all give the same Conversion error.
  const Case cases[] = {
      {"digest alone", fakes::status_only(200, kSha1), kSha1},
      {"digest, blanks and a file name", fakes::status_only(200, "  " + kSha1 + "  installer.jar\n"), kSha1},
      {"upper-case digest", fakes::status_only(200, upper), upper},
      {"39 characters", fakes::status_only(200, kSha1.substr(1)), std::nullopt},
      {"41 characters", fakes::status_only(200, kSha1 + "0"), std::nullopt},
      {"a SHA-256 digest", fakes::status_only(200, core::sha_hex(core::DigestKind::Sha256, kInstaller)), std::nullopt},
      {"40 characters that are not hex", fakes::status_only(200, std::string(40, 'z')), std::nullopt},
      {"not found, with a digest in the page", fakes::status_only(404, kSha1), std::nullopt},
      {"empty body", fakes::status_only(200, ""), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer server;
    server.route("/i.jar.sha1", c.answer);
    // The function adds the .sha1 suffix itself: the route serves /i.jar.sha1 while the URL passed
    // is /i.jar.
    auto digest = fetch_published_sha1(fakes::test_http_client(), server.url("/i.jar"), {});
    if (c.digest) {
      ASSERT_TRUE(digest) << digest.error().text();
      EXPECT_EQ(*digest, *c.digest);
    } else {
      ASSERT_FALSE(digest);
      EXPECT_EQ(digest.error().text(), "Conversion error: Failed to fetch SHA1 from Maven");
    }
  }
}

TEST(FetchPublishedSha1, AMavenThatDoesNotAnswerIsANetworkFailure) {
  fakes::FakeHttpServer server;
  const std::string url = server.url("/i.jar");
  // Stopping the server leaves a URL nobody answers, which is reported as a Network error rather
  // than a Conversion error.
  server.stop();
  auto digest = fetch_published_sha1(fakes::test_http_client(), url, {});
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().text(), "Network error: Failed to fetch SHA1 from Maven");
}

// The Maven fake and a game root's installer cache.
struct MavenCache {
  fakes::FakeHttpServer maven;
  fakes::ScopedTempDir dir;
  // Members are built in declaration order, so dir and maven exist before target and url are
  // derived from them.
  fs::path target = dir / "cache" / "neoforge-1-installer.jar";
  std::string url = maven.url("/i.jar");

  // By default the fake serves the genuine bytes and their digest. Tests pass other bodies, or no
  // digest route, to make the check fail.
  MavenCache(std::string served = kInstaller, std::optional<std::string> digest = kSha1) {
    maven.route("/i.jar", fakes::status_only(200, std::move(served)));
    if (digest) maven.route("/i.jar.sha1", fakes::status_only(200, *digest));
  }
  QueryResult<std::string> ensure(std::optional<fs::path> copy = std::nullopt) {
    return ensure_checked_installer(fakes::test_http_client(), url, target, copy, {});
  }
};

TEST(EnsureCheckedInstaller, DownloadsAndKeepsAMatchingInstaller) {
  MavenCache s;
  auto digest = s.ensure();
  ASSERT_TRUE(digest) << digest.error().text();
  EXPECT_EQ(*digest, kSha1);
  EXPECT_EQ(fakes::read_file(s.target), kInstaller);
  EXPECT_EQ(fakes::list_files(s.dir.path()), std::vector<std::string>{"cache/neoforge-1-installer.jar"});
  ASSERT_TRUE(s.ensure());
  EXPECT_EQ(s.maven.request_count("/i.jar"), 1u) << "a matching file is not downloaded again";
}

TEST(EnsureCheckedInstaller, RefusesATamperedDownloadAndLeavesNothing) {
  MavenCache s("PK tampered installer bytes");
  auto digest = s.ensure();
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().text(), "Conversion error: Downloaded installer has invalid SHA1");
  EXPECT_TRUE(fakes::list_files(s.dir.path()).empty()) << "no file under the final or a temporary name";
}

TEST(EnsureCheckedInstaller, WithoutADigestNothingIsUsed) {
  MavenCache s(kInstaller, std::nullopt);
  // Without a published digest, even a correct file on disk is refused, and the installer itself
  // is never requested.
  fakes::write_file(s.target, kInstaller);  // even a good copy already on disk
  auto digest = s.ensure();
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().text(), "Conversion error: Failed to fetch SHA1 from Maven");
  EXPECT_EQ(s.maven.request_count("/i.jar"), 0u);
}

TEST(EnsureCheckedInstaller, ReplacesACopyOnDiskThatDoesNotMatch) {
  MavenCache s;
  // A stale copy under the target name is downloaded over, ending with the genuine bytes.
  fakes::write_file(s.target, "PK stale or damaged");
  ASSERT_TRUE(s.ensure());
  EXPECT_EQ(fakes::read_file(s.target), kInstaller);
  EXPECT_EQ(s.maven.request_count("/i.jar"), 1u);
}

TEST(EnsureCheckedInstaller, TakesAnotherInstancesCopyOnlyWhenItMatches) {
  struct Case {
    std::string_view name;
    std::string copy;
    std::size_t downloads;
  };
  // A matching sibling copy is used with no download, while a tampered one falls back to a
  // download.
  const Case cases[] = {
      {"matching copy", kInstaller, 0},
      {"tampered copy", "PK tampered", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MavenCache s;
    const fs::path sibling = s.dir / "sibling" / "neoforge-1-installer.jar";
    fakes::write_file(sibling, c.copy);
    ASSERT_TRUE(s.ensure(sibling));
    EXPECT_EQ(fakes::read_file(s.target), kInstaller);
    EXPECT_EQ(s.maven.request_count("/i.jar"), c.downloads);
    EXPECT_EQ(fakes::read_file(sibling), c.copy) << "the other instance's file is left alone";
  }
}

TEST(EnsureCheckedInstaller, ReportsAFailedDownload) {
  MavenCache s;
  // The later route for /i.jar now answers with a 500 while the digest route still answers, so the
  // failure lies in the download step. The error text keeps the HTTP cause after the fixed prefix.
  s.maven.route("/i.jar", fakes::status_only(500, "oops"));
  auto digest = s.ensure();
  ASSERT_FALSE(digest);
  EXPECT_TRUE(digest.error().text().starts_with("Conversion error: Failed to download installer: HTTP request failed: "))
      << digest.error().text();
  EXPECT_TRUE(fakes::list_files(s.dir.path()).empty());
}

TEST(InstallerFileIn, AcceptsOnlyPlainNames) {
  EXPECT_TRUE(installer_file_in("/r/.forge", "forge-1.20.1-47.2.0-installer.jar"));
  // The bad names cover empty, the two dot entries, either path separator, a colon, a newline, and
  // an embedded NUL built with an explicit length so the view is not cut short.
  const std::string_view bad_names[] = {"",      ".",       "..", "a/b.jar", "a\\b.jar", std::string_view("a\0b", 3),
                                        "a:b.jar", "a\nb.jar"};
  for (std::string_view bad : bad_names) {
    SCOPED_TRACE(bad);
    auto r = installer_file_in("/r/.forge", bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, QueryErrorKind::Conversion);
  }
}

}  // namespace
}  // namespace vornic::loaders
