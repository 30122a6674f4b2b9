/*
 * Tests the Fabric loader path. It covers strict reading of a Fabric launcher profile, and
 * resolving each profile library to a Maven URL, a relative path, a SHA-1 and a size. It also
 * covers merging a profile onto a vanilla version and answering partial profile queries. Library
 * resolution runs against a fake Maven server whose recorded requests show which facts were
 * fetched: a GET of the .sha1 file for a missing digest, and a HEAD of the jar for a missing size.
 * The merge and query tests build profiles and versions in memory and need no network.
 */
#include "vornic-loaders/fabric/fabric_profile.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/fakes/test_http_client.h"
#include "tests/fakes/fixtures.h"
#include "tests/fakes/http_fake.h"
#include "tests/vornic-loaders/profile_library.h"
#include "vornic-core/sha.h"
#include "vornic-loaders/maven.h"
#include "vornic-loaders/profile_loader.h"

namespace vornic::loaders::fabric {
namespace {

// A well-formed 40-digit lower-case hex digest, used wherever a library's SHA-1 must be given or
// served.
const std::string kSha1 = "0123456789abcdef0123456789abcdef01234567";

std::string fixture(std::string_view name) { return fakes::read_fixture("real/loaders/" + std::string(name)); }

// Counts recorded requests that match both method and path; each match adds a bool, which counts
// as one.
std::size_t count(const fakes::FakeHttpServer& server, std::string_view method, std::string_view path) {
  std::size_t n = 0;
  for (const auto& r : server.requests()) n += r.method == method && r.path == path;
  return n;
}

TEST(FabricProfile, ReadsTheRealProfile) {
  // In the real profile, the loader library at the end has a Maven URL but no SHA-1.
  auto profile = read_fabric_profile(fixture("fabric-0.14.21-1.20.1.json"));
  ASSERT_TRUE(profile) << profile.error().message;
  EXPECT_EQ(profile->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(profile->arguments.jvm, std::vector<std::string>{"-DFabricMcEmu= net.minecraft.client.main.Main "});
  ASSERT_EQ(profile->libraries.size(), 11u);
  EXPECT_EQ(profile->libraries.back().name, "net.fabricmc:fabric-loader:0.14.21");
  EXPECT_EQ(profile->libraries.back().url, "https://maven.fabricmc.net/");
  EXPECT_FALSE(profile->libraries.back().sha1);
}

TEST(FabricProfile, IsReadStrictly) {
  // Every case shares this head, so each tail varies one thing. Only the complete profile reads,
  // and it accepts a null library URL. A jvm list missing from arguments, an object in the game
  // list, a null main class, a nameless library, a negative size or a repeated key each make the
  // read fail.
  const std::string head = R"({"id": "x", "inheritsFrom": "1.20.1", "releaseTime": "r", "time": "t", "type": "release", )";
  struct Case {
    std::string_view name;
    std::string tail;
    bool reads;
  };
  const Case cases[] = {
      {"complete", R"("mainClass": "M", "arguments": {"game": [], "jvm": []}, "libraries": [{"name": "g:a:1", "url": null, "size": 3}]})", true},
      {"arguments without jvm", R"("mainClass": "M", "arguments": {"game": []}, "libraries": []})", false},
      {"argument object in game", R"("mainClass": "M", "arguments": {"game": [{"rules": []}], "jvm": []}, "libraries": []})", false},
      {"null main class", R"("mainClass": null, "arguments": {"game": [], "jvm": []}, "libraries": []})", false},
      {"library without name", R"("mainClass": "M", "arguments": {"game": [], "jvm": []}, "libraries": [{"url": "u"}]})", false},
      {"negative size", R"("mainClass": "M", "arguments": {"game": [], "jvm": []}, "libraries": [{"name": "g:a:1", "size": -1}]})", false},
      {"main class twice", R"("mainClass": "M", "mainClass": "N", "arguments": {"game": [], "jvm": []}, "libraries": []})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_fabric_profile(head + c.tail).has_value(), c.reads);
  }
}

TEST(ResolveFabricLibrary, AsksTheRepositoryOnlyForWhatTheProfileLacks) {
  struct Case {
    std::string_view name;
    ProfileLibrary library;  // "BASE" in url stands for the fake Maven
    std::string_view path;
    std::optional<std::string> sha1;
    std::optional<std::uint64_t> size;
    std::size_t sha1_requests;
    std::size_t head_requests;
  };
  // Only missing facts are fetched: a given SHA-1 skips the .sha1 GET, and a given size skips the
  // HEAD. The path drops the classifier and turns dots in the group into folders, so g.h:a:1
  // becomes g/h/a/1/a-1.jar. Trailing slashes on the base collapse to one.
  const Case cases[] = {
      {"both given", {"g:a:1", "BASE", kSha1, 7}, "g/a/1/a-1.jar", kSha1, 7, 0, 0},
      {"sha1 given", {"g:a:1", "BASE", kSha1, {}}, "g/a/1/a-1.jar", kSha1, 1234, 0, 1},
      {"size given", {"g:a:1", "BASE", {}, 7}, "g/a/1/a-1.jar", kSha1, 7, 1, 0},
      {"neither, url with slashes", {"g.h:a:1", "BASE///", {}, {}}, "g/h/a/1/a-1.jar", kSha1, 1234, 1, 1},
      {"classifier ignored", {"g:a:1:natives", "BASE", {}, {}}, "g/a/1/a-1.jar", kSha1, 1234, 1, 1},
      {"digest file not found", {"g:missing:1", "BASE", {}, {}}, "g/missing/1/missing-1.jar", std::nullopt, 9, 1, 1},
      {"no content-length", {"g:chunked:1", "BASE", {}, {}}, "g/chunked/1/chunked-1.jar", std::nullopt, std::nullopt, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHttpServer maven;
    // Jar bodies are 1234 bytes, which differs from the size 7 given in some cases, so the
    // expected size shows whether the HEAD answer or the profile value was used.
    maven.route("/g/a/1/a-1.jar", fakes::status_only(200, std::string(1234, 'x')));
    maven.route("/g/a/1/a-1.jar.sha1", fakes::status_only(200, kSha1 + "  a-1.jar\n"));
    maven.route("/g/h/a/1/a-1.jar", fakes::status_only(200, std::string(1234, 'x')));
    maven.route("/g/h/a/1/a-1.jar.sha1", fakes::status_only(200, kSha1));
    // A 404 page still declares its length, and that is taken as the size.
    maven.route("/g/missing/1/missing-1.jar", fakes::status_only(404, "not there"));
    // A 404 for the digest yields no SHA-1 even though its body is a valid digest. The expected
    // size of 9 is the length of the "not there" body.
    maven.route("/g/missing/1/missing-1.jar.sha1", fakes::status_only(404, kSha1));
    // The chunked case serves a SHA-256 hex digest with no content length. Its 64 characters are
    // not taken as a SHA-1, and no size is known.
    fakes::FakeResponse chunked = fakes::status_only(200, core::sha_hex(core::DigestKind::Sha256, "x"));
    chunked.chunked = true;
    maven.route("/g/chunked/1/chunked-1.jar", chunked);
    maven.route("/g/chunked/1/chunked-1.jar.sha1", chunked);

    LoaderEnvironment env;
  env.client = &fakes::test_http_client();
    env.client = &fakes::test_http_client();
    ProfileLibrary lib = c.library;
    // The case table cannot know the fake server's address, so the placeholder is replaced with
    // its base URL here.
    if (lib.url == "BASE") lib.url = maven.base_url();
    if (lib.url == "BASE///") lib.url = maven.base_url() + "///";
    auto resolved = fakes::resolve_one_library(kFabricLoader, lib, env);
    ASSERT_TRUE(resolved) << resolved.error().text();
    EXPECT_EQ(resolved->path, c.path);
    // Whatever form the base took, the URL is the base, one slash and the path.
    EXPECT_EQ(resolved->url, maven.base_url() + "/" + std::string(c.path));
    EXPECT_EQ(resolved->sha1, c.sha1);
    EXPECT_EQ(resolved->size, c.size);
    EXPECT_EQ(count(maven, "GET", "/" + std::string(c.path) + ".sha1"), c.sha1_requests);
    EXPECT_EQ(count(maven, "HEAD", "/" + std::string(c.path)), c.head_requests);
  }
}

TEST(ResolveFabricLibrary, BaseAndNameEdgeCases) {
  fakes::FakeHttpServer fabric_maven;
  LoaderEnvironment env;
  env.client = &fakes::test_http_client();
  env.endpoints.fabric_maven = fabric_maven.base_url();
  struct Case {
    std::string_view name;
    ProfileLibrary library;
    std::string_view url;
    std::string_view path;
  };
  // With no URL, the library goes to the configured Fabric Maven. An empty URL is kept empty,
  // which leaves just "/" and the path. A name of only two pieces resolves without error to an
  // empty URL and an empty path.
  const Case cases[] = {
      {"no url: the Fabric Maven", {"g:a:1", {}, {}, {}}, "FABRIC/g/a/1/a-1.jar", "g/a/1/a-1.jar"},
      {"empty url is kept", {"g:a:1", "", kSha1, 5}, "/g/a/1/a-1.jar", "g/a/1/a-1.jar"},
      {"two pieces", {"g:a", "http://127.0.0.1:9", {}, {}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolved = fakes::resolve_one_library(kFabricLoader, c.library, env);
    ASSERT_TRUE(resolved) << resolved.error().text();
    std::string url(c.url);
    if (url.starts_with("FABRIC")) url.replace(0, 6, fabric_maven.base_url());
    EXPECT_EQ(resolved->url, url);
    EXPECT_EQ(resolved->path, c.path);
  }
  // An artifact of ".." would build a path that climbs out of its folder, so resolution fails with
  // a Conversion error naming that path.
  auto unsafe = fakes::resolve_one_library(kFabricLoader, {"g:..:1", "http://127.0.0.1:9", {}, {}}, env);
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().text(), "Conversion error: Library path is not safe: g/../1/..-1.jar");
}

// Test libraries share one digest and a size of 1. Only the name and path differ, and the path is
// what the merge assertion compares.
Library library(std::string name, std::string path) {
  return Library{std::move(name), "http://x.invalid/" + path, path, kSha1, 1};
}

Version vanilla_version() {
  Version v;
  v.main_class.main_class = "net.minecraft.client.main.Main";
  v.arguments.game = {"--username", "${auth_player_name}"};
  v.arguments.jvm = std::vector<std::string>{"-Xss1M"};
  // Two asm entries, the second with a sources classifier, both share group and artifact with
  // Fabric's newer asm.
  v.libraries = {library("org.ow2.asm:asm:9.3", "a93"), library("com.mojang:brigadier:1.1.8", "b"),
                 library("org.ow2.asm:asm:9.3:sources", "a93s")};
  v.client = Client{"client", "http://x.invalid/c.jar", "pack.jar", kSha1, 5};
  return v;
}

TEST(MergeFabricProfile, ProfileGoesOntoTheVanillaVersion) {
  LoaderProfile profile;
  profile.main_class = "net.fabricmc.loader.impl.launch.knot.KnotClient";
  profile.game = {"--fabric"};
  profile.jvm = std::vector<std::string>{"-DFabricMcEmu= net.minecraft.client.main.Main "};
  const std::vector<Library> fabric{library("org.ow2.asm:asm:9.6", "a96"), library("net.fabricmc:fabric-loader:0.14.21", "f"),
                                    library("net.fabricmc:fabric-loader:0.15.0", "f2")};
  // The main class is replaced, the game and JVM lists become vanilla's followed by the profile's,
  // the client is kept, and mods stay absent.
  Version merged = merge_loader_profile(vanilla_version(), profile, fabric);
  EXPECT_EQ(merged.main_class.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(merged.arguments.game, (std::vector<std::string>{"--username", "${auth_player_name}", "--fabric"}));
  EXPECT_EQ(merged.arguments.jvm, (std::vector<std::string>{"-Xss1M", "-DFabricMcEmu= net.minecraft.client.main.Main "}));
  std::vector<std::string> paths;
  for (const Library& l : merged.libraries) paths.push_back(*l.path);
  // One library per group and artifact: Fabric's asm replaces both vanilla ones (a classifier
  // does not count), the later of two Fabric loaders wins.
  EXPECT_EQ(paths, (std::vector<std::string>{"a96", "b", "f2"}));
  EXPECT_EQ(merged.client, vanilla_version().client);
  EXPECT_FALSE(merged.mods);
}

TEST(MergeFabricProfile, EmptyMainClassAndMissingVanillaJvm) {
  LoaderProfile profile;
  profile.jvm.emplace();  // a Fabric profile always carries its JVM list, here an empty one
  Version vanilla = vanilla_version();
  vanilla.arguments.jvm.reset();
  // An empty profile main class leaves vanilla's in place. A missing vanilla JVM list combined
  // with the profile's empty list gives a present, empty list.
  Version merged = merge_loader_profile(vanilla, profile, {});
  EXPECT_EQ(merged.main_class.main_class, "net.minecraft.client.main.Main");
  ASSERT_TRUE(merged.arguments.jvm);
  EXPECT_TRUE(merged.arguments.jvm->empty()) << "present and empty, not absent";
}

TEST(QueryFabric, PartialKindsAnswerFromTheProfileAlone) {
  LoaderProfile profile;
  profile.main_class = "";
  profile.game = {"--g"};
  profile.jvm = std::vector<std::string>{"-j"};
  LoaderEnvironment env;
  env.client = &fakes::test_http_client();
  VersionDescriptor d;
  // Unlike the merge, the MainClass query returns the profile's empty string as it is.
  auto main_class = query_loader_profile(kFabricLoader, ProfileQuery::MainClass, profile, d, env, {});
  ASSERT_TRUE(main_class);
  EXPECT_EQ(std::get<MainClass>(*main_class).main_class, "");
  auto args = query_loader_profile(kFabricLoader, ProfileQuery::Arguments, profile, d, env, {});
  ASSERT_TRUE(args);
  EXPECT_EQ(std::get<Arguments>(*args), (Arguments{{"--g"}, std::vector<std::string>{"-j"}}));
  // The profile has no libraries, so the Libraries query answers with an empty list.
  auto libs = query_loader_profile(kFabricLoader, ProfileQuery::Libraries, profile, d, env, {});
  ASSERT_TRUE(libs);
  EXPECT_TRUE(std::get<std::vector<Library>>(*libs).empty());
}

}  // namespace
}  // namespace vornic::loaders::fabric
