/*
 * Tests the NeoForge merge and fetch steps. merge_neoforge_documents combines a vanilla Version
 * with an install profile and version document decoded from the fake builders; the checks cover
 * library order, main class, arguments and path refusal. fetch_neoforge_metadata runs against a
 * loopback Maven set up by NeoForgeSetup that serves one installer JAR and, when asked, its .sha1.
 * A matching digest must keep the JAR under the game root; a mismatch or a missing digest must
 * fail and leave no file.
 */
#include "vornic-loaders/neoforge/neoforge.h"

#include <gtest/gtest.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/test_http_client.h"
#include "tests/fakes/http_fake.h"
#include "tests/vornic-loaders/neoforge_documents.h"
#include "vornic-core/json.h"
#include "vornic-core/sha.h"

namespace vornic::loaders::neoforge {
namespace {

using fakes::neoforge_library_json;

// Only names are compared, so the merged list's paths and urls go unchecked here.
std::vector<std::string> library_coordinates(const std::vector<Library>& libs) {
  std::vector<std::string> out;
  for (const Library& l : libs) out.push_back(l.name);
  return out;
}

// Decodes the fake install profile with only its libraries replaced; its default MC_EXTRA supplies
// the client-extra library seen in the merge.
NeoForgeMetaData profile_with(std::string libraries) {
  fakes::ProfileParts p;
  p.libraries = std::move(libraries);
  auto profile = core::json::decode_text<NeoForgeMetaData>(fakes::install_profile_json(p));
  EXPECT_TRUE(profile) << profile.error().message;
  return *profile;
}

// An empty main_class lets a test check the fallback to the vanilla main class.
NeoForgeVersionMeta version_with(std::string libraries, std::string main_class = "cpw.mods.bootstraplauncher.BootstrapLauncher") {
  fakes::VersionParts v;
  v.libraries = std::move(libraries);
  v.main_class = std::move(main_class);
  auto version = core::json::decode_text<NeoForgeVersionMeta>(fakes::version_json(v));
  EXPECT_TRUE(version) << version.error().message;
  return *version;
}

// The vanilla side: two libraries, game and jvm arguments and a client, which the merge tests
// expect to see replaced, kept or removed.
Version vanilla() {
  Version v;
  v.main_class.main_class = "net.minecraft.client.main.Main";
  v.arguments = {{"--username"}, std::vector<std::string>{"-Xss1M"}};
  v.libraries = {Library{"g:a:1", "u", "g/a/1/a-1.jar", std::nullopt, 1}, Library{"x:y:1", "u", "x/y/1/y-1.jar", std::nullopt, 1}};
  v.client = Client{"client", "u", "pack.jar", std::nullopt, 1};
  return v;
}

TEST(MergeNeoForgeDocuments, BuildsTheNeoForgeLibraryListInOrder) {
  const auto profile = profile_with(
      "[" + neoforge_library_json("org.apache.commons:commons-collections4:4.2", "o/c/4.2/c.jar") + "," +
      neoforge_library_json("net.neoforged:neoforge:21.1.248:universal", "n/u.jar") + "," +
      neoforge_library_json("p:first:1", "p/first.jar") + "," +
      neoforge_library_json("net.neoforged:neoforge:21.1.248:client", "n/c.jar") + "]");
  const auto version = version_with("[" + neoforge_library_json("g:a:2", "g/a/2/a-2.jar") + "," +
                                    neoforge_library_json("p:first:2", "p/first2.jar") + "," +
                                    neoforge_library_json("v:last:1", "v/last.jar") + "]");
  auto merged = merge_neoforge_documents(vanilla(), profile, version);
  ASSERT_TRUE(merged) << merged.error().text();
  // Traced: profile libraries other than commons-collections4 and the neoforge main artifacts
  // follow the vanilla ones, then the client-extra library; version libraries then replace by key
  // in place, so g:a:2 holds g:a:1's slot and p:first:2 holds p:first:1's, and v:last:1 lands
  // last.
  EXPECT_EQ(library_coordinates(merged->libraries),
            (std::vector<std::string>{"g:a:2", "x:y:1", "p:first:2", "net.minecraft:client:1.21.1-20240808.144430:extra",
                                      "v:last:1"}))
      << "commons-collections4 and the main artifacts are dropped; g:a:2 keeps the vanilla position";
  EXPECT_EQ(merged->main_class.main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  // The NeoForge game arguments go after the vanilla ones.
  EXPECT_EQ(merged->arguments.game, (std::vector<std::string>{"--username", "--fml.neoForgeVersion", "21.1.248"}));
  // Vanilla JVM arguments first, then the client-jar property ahead of the rewritten ignore list,
  // whose ${version_name}.jar item is gone.
  EXPECT_EQ(merged->arguments.jvm,
            (std::vector<std::string>{"-Xss1M", "-Dminecraft.client.jar=${library_directory}/../${version_name}.jar",
                                      "-DignoreList=client-extra"}));
  // The merged Version carries no client and no mods.
  EXPECT_FALSE(merged->client);
  EXPECT_FALSE(merged->mods);
}

TEST(MergeNeoForgeDocuments, EmptyMainClassKeepsTheVanillaOne) {
  // An empty main class in the version document keeps the vanilla one.
  auto merged = merge_neoforge_documents(vanilla(), profile_with("[]"), version_with("[]", ""));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->main_class.main_class, "net.minecraft.client.main.Main");
}

TEST(MergeNeoForgeDocuments, RefusesALibraryPathOutsideLibraries) {
  // A version library path that climbs above the libraries folder fails the whole merge, and the
  // path appears in the message.
  auto merged = merge_neoforge_documents(vanilla(), profile_with("[]"),
                                         version_with("[" + neoforge_library_json("g:a:1", "../../../.bashrc") + "]"));
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().text(), "Conversion error: Library path is not safe: ../../../.bashrc");
}

// A NeoForge Maven on loopback serving one installer JAR, and a game root.
struct NeoForgeSetup {
  fakes::FakeHttpServer maven;
  fakes::ScopedTempDir root;
  LoaderEnvironment env;
  VersionDescriptor d;
  std::string jar_bytes;
  // The route path, matching the address built from the /releases base for 21.1.248.
  std::string path = "/releases/net/neoforged/neoforge/21.1.248/neoforge-21.1.248-installer.jar";

  // Points the endpoint at the fake server and uses the shared test client; the installer bytes
  // are built in a separate temp dir, so the game root starts empty.
  NeoForgeSetup() {
    env.endpoints.neoforge_maven = maven.url("/releases");
    env.client = &fakes::test_http_client();
    d.name = "pack";
    d.game_version = "1.21.1";
    d.loader = Loader::NeoForge;
    d.loader_version = "21.1.248";
    d.game_root = root.path();
    fakes::ScopedTempDir build;
    fakes::write_zip(build / "i.jar", {{"install_profile.json", fakes::install_profile_json()},
                                       {"version.json", fakes::version_json()}});
    jar_bytes = fakes::read_file(build / "i.jar");
  }
  // The .sha1 route is added only when a digest is given, so passing none models a Maven that
  // publishes no digest.
  void serve(std::string bytes, std::optional<std::string> sha1) {
    maven.route(path, fakes::status_only(200, std::move(bytes)));
    if (sha1) maven.route(path + ".sha1", fakes::status_only(200, *sha1));
  }
  // Where a checked installer is kept.
  std::filesystem::path installer() const { return root / ".neoforge" / "neoforge-21.1.248-installer.jar"; }
};

TEST(FetchNeoForgeMetadata, KeepsTheCheckedInstallerAndReadsItsProfile) {
  NeoForgeSetup s;
  // The published digest is that of the served bytes, so the check passes.
  s.serve(s.jar_bytes, core::sha_hex(core::DigestKind::Sha1, s.jar_bytes));
  auto profile = fetch_neoforge_metadata(s.env, s.d, {});
  ASSERT_TRUE(profile) << profile.error().text();
  EXPECT_EQ(profile->version, "neoforge-21.1.248");
  // The kept file is byte for byte the served JAR.
  EXPECT_EQ(fakes::read_file(s.installer()), s.jar_bytes);

  // With the fetched profile the library list holds only the universal artifact, addressed on the
  // same Maven.
  auto libs = neoforge_library_list(s.env, s.d, *profile);
  ASSERT_TRUE(libs) << libs.error().text();
  ASSERT_EQ(libs->size(), 1u);
  EXPECT_EQ(libs->front().name, "net.neoforged:neoforge:21.1.248:universal");
  EXPECT_EQ(libs->front().url,
            s.maven.url("/releases/net/neoforged/neoforge/21.1.248/neoforge-21.1.248-universal.jar"));
}

TEST(FetchNeoForgeMetadata, RefusesInstallersThatFailTheCheck) {
  struct Case {
    std::string_view name;
    bool tampered;
    bool digest_published;
    bool genuine_copy_on_disk;
    std::string_view error;
  };
  // A genuine copy already on disk does not stand in for the missing digest.
  const Case cases[] = {
      {"tampered download", true, true, false, "Conversion error: Downloaded installer has invalid SHA1"},
      {"no digest published", false, false, false, "Conversion error: Failed to fetch SHA1 from Maven"},
      {"no digest, even with a copy on disk", false, false, true, "Conversion error: Failed to fetch SHA1 from Maven"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NeoForgeSetup s;
    const std::string digest = core::sha_hex(core::DigestKind::Sha1, s.jar_bytes);
    // Appending text changes the served bytes but not the published digest.
    s.serve(c.tampered ? s.jar_bytes + "tampered" : s.jar_bytes,
            c.digest_published ? std::optional<std::string>(digest) : std::nullopt);
    if (c.genuine_copy_on_disk) fakes::write_file(s.installer(), s.jar_bytes);
    auto profile = fetch_neoforge_metadata(s.env, s.d, {});
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().text(), c.error);
    // When the test placed a copy itself, the file's presence says nothing, so it is not checked.
    if (!c.genuine_copy_on_disk) {
      EXPECT_FALSE(std::filesystem::exists(s.installer())) << "nothing is left under the installer's name";
    }
  }
}

}  // namespace
}  // namespace vornic::loaders::neoforge
