/*
 * Tests the vanilla conversion of a parsed version document: OS rules, native selection for a
 * host, class-path libraries, game and JVM arguments, Java version, the client JAR, the answer to
 * each query kind, and whole builds from real fixture documents. Documents come from doc_with,
 * which wraps libraries and extra keys in a fixed skeleton and parses it with
 * parse_version_document. Hosts come from host_platform_for_machine for x86_64, with a Windows
 * variant made by changing two fields.
 */
#include "vornic-loaders/vanilla/vanilla.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "vornic-loaders/vanilla/rules.h"
#include "tests/fakes/fixtures.h"

namespace vornic::loaders::vanilla {
namespace {

namespace json = core::json;

// Shared by every artifact, the asset index and the client, so expected records compare against
// it.
constexpr std::string_view kSha = "0123456789abcdef0123456789abcdef01234567";

// The tests expect this host to match linux rules and natives-linux classifiers.
platform::HostPlatform linux_host() {
  return platform::host_platform_for_machine("x86_64");
}

// Only os_name and natives_classifier change; everything else stays as on the x86_64 host.
platform::HostPlatform windows_host() {
  platform::HostPlatform host = linux_host();
  host.os_name = "windows";
  host.natives_classifier = "natives-windows";
  return host;
}

// A version document with the given libraries (a JSON array's inside) and extra top-level keys.
VanillaMetaData doc_with(std::string_view libraries, std::string_view extra = "") {
  // The skeleton fixes index size 9, total 99 and client size 5, which the client and asset index
  // tests expect back.
  std::string text = R"({"id": "1.0", "mainClass": "a.Main", "type": "release", "releaseTime": "r",
    "time": "t", "assets": "17", "assetIndex": {"id": "17", "sha1": ")" +
                     std::string(kSha) +
                     R"(", "size": 9, "totalSize": 99, "url": "http://127.0.0.1/17.json"},
    "downloads": {"client": {"sha1": ")" +
                     std::string(kSha) +
                     R"(", "size": 5, "url": "http://127.0.0.1/client.jar"}},
    "libraries": [)" +
                     std::string(libraries) + "]" + std::string(extra) + "}";
  // On a parse failure the expectation reports it and an empty document is returned, so the test
  // goes on.
  auto doc = parse_version_document(text);
  EXPECT_TRUE(doc) << doc.error().message;
  return doc ? *doc : VanillaMetaData{};
}

// The url is the loopback address plus the path, and the size is 3.
std::string artifact(std::string_view path) {
  return R"({"path": ")" + std::string(path) + R"(", "sha1": ")" + std::string(kSha) +
         R"(", "size": 3, "url": "http://127.0.0.1/)" + std::string(path) + R"("})";
}

// The name becomes the client JAR's file name, e.g. pack-1.0 gives pack-1.0.jar.
VersionDescriptor pack_descriptor(std::string name = "pack-1.0") {
  VersionDescriptor d;
  d.name = std::move(name);
  d.game_version = "1.0";
  d.game_root = "/nonexistent";
  return d;
}

std::vector<std::string> names_of(const std::vector<Native>& natives) {
  std::vector<std::string> out;
  for (const Native& n : natives) out.push_back(n.name);
  return out;
}

TEST(RulesAllowOs, LastApplyingRuleWinsForTheHost) {
  struct Case {
    std::string_view name;
    std::string_view rules;
    bool allowed;
  };
  // Rules are taken in order and the last one that applies to the host decides; an empty list, an
  // os block without name, a name in another case or an unknown action all end in denial, while
  // features are not read.
  const Case cases[] = {
      {"empty list denies", "[]", false},
      {"plain allow", R"([{"action": "allow"}])", true},
      {"allow then host disallowed",
       R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "linux"}}])", false},
      {"allow then other os disallowed",
       R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}])", true},
      {"only another os allowed", R"([{"action": "allow", "os": {"name": "osx"}}])", false},
      {"os without name is ignored", R"([{"action": "allow", "os": {"arch": "x86"}}])", false},
      {"name is case-sensitive", R"([{"action": "allow", "os": {"name": "Linux"}}])", false},
      {"features are not read", R"([{"action": "allow", "features": {"is_demo_user": true}}])", true},
      {"unknown action denies", R"([{"action": "allow"}, {"action": "maybe"}])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rules = json::decode_text<std::vector<Rule>>(c.rules);
    ASSERT_TRUE(rules) << rules.error().message;
    EXPECT_EQ(rules_allow_os(*rules, linux_host()), c.allowed);
  }
}

TEST(VanillaNatives, PicksTheHostEntriesOfEachEra) {
  struct Case {
    std::string_view name;
    std::string library;
    platform::HostPlatform host;
    std::vector<std::string> natives;
  };
  const std::string lwjgl3_linux =
      R"({"name": "org.lwjgl:lwjgl:3.3.1:natives-linux", "downloads": {"artifact": )" +
      artifact("l/lwjgl-natives-linux.jar") + "}}";
  const std::string old_style_arch =
      R"({"name": "tv.twitch:twitch-platform:5.16", "natives": {"linux": "natives-linux-${arch}", "windows": "natives-windows-${arch}"},
          "downloads": {"classifiers": {"natives-linux-64": )" +
      artifact("t/linux64.jar") + R"(, "natives-windows-64": )" + artifact("t/windows64.jar") + "}}}";
  // Two eras: a name ending in the host's classifier with an artifact, or a natives map whose host
  // value, with ${arch} as 64 here, names a classifiers entry. An arm ending, a missing artifact
  // or classifier, a missing host key, or rules that allow nothing give no native.
  const Case cases[] = {
      {"lwjgl 3 classifier for the host",
       lwjgl3_linux,
       linux_host(),
       {"org.lwjgl:lwjgl:3.3.1:natives-linux"}},
      {"lwjgl 3 classifier of windows on a linux host",
       R"({"name": "org.lwjgl:lwjgl:3.3.1:natives-windows", "downloads": {"artifact": )" + artifact("w.jar") +
           "}}",
       linux_host(),
       {}},
      {"the same entry on a windows host",
       R"({"name": "org.lwjgl:lwjgl:3.3.1:natives-windows", "downloads": {"artifact": )" + artifact("w.jar") +
           "}}",
       windows_host(),
       {"org.lwjgl:lwjgl:3.3.1:natives-windows"}},
      {"host classifier whose rules allow only osx",
       R"({"name": "org.lwjgl:lwjgl:3.3.1:natives-linux", "rules": [{"action": "allow", "os": {"name": "osx"}}],
           "downloads": {"artifact": )" +
           artifact("l.jar") + "}}",
       linux_host(),
       {}},
      {"host classifier with an arm ending and no natives map",
       R"({"name": "org.lwjgl:lwjgl:3.3.1:natives-linux-arm64", "downloads": {"artifact": )" +
           artifact("a.jar") + "}}",
       linux_host(),
       {}},
      {"host classifier without artifact",
       R"({"name": "org.lwjgl:lwjgl:3.3.1:natives-linux", "downloads": {}})",
       linux_host(),
       {}},
      {"old style with ${arch}", old_style_arch, linux_host(), {"tv.twitch:twitch-platform:5.16"}},
      {"old style whose classifier is missing",
       R"({"name": "o:p:1", "natives": {"linux": "natives-linux-${arch}"}, "downloads": {"classifiers": {"natives-linux-32": )" +
           artifact("x.jar") + "}}}",
       linux_host(),
       {}},
      {"old style with an empty rule list",
       R"({"name": "o:p:1", "rules": [], "natives": {"linux": "natives-linux"}, "downloads": {"classifiers": {"natives-linux": )" +
           artifact("x.jar") + "}}}",
       linux_host(),
       {}},
      {"old style without a host key",
       R"({"name": "o:p:1", "natives": {"osx": "natives-osx"}, "downloads": {"classifiers": {"natives-osx": )" +
           artifact("x.jar") + "}}}",
       linux_host(),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names_of(vanilla_natives(doc_with(c.library), c.host)), c.natives);
  }
}

TEST(VanillaNatives, OldStyleTakesTheClassifierEntryNotTheArtifact) {
  auto doc = doc_with(
      R"({"name": "o:p:1", "natives": {"linux": "natives-linux-${arch}"}, "downloads": {"artifact": )" +
      artifact("o/p.jar") + R"(, "classifiers": {"natives-linux-64": )" +
      artifact("o/p-natives-linux-64.jar") + "}}}");
  auto natives = vanilla_natives(doc, linux_host());
  ASSERT_EQ(natives.size(), 1u);
  // The classifier entry's path and url are taken, not the plain artifact's.
  EXPECT_EQ(natives[0].path, "o/p-natives-linux-64.jar");
  EXPECT_EQ(natives[0].url, "http://127.0.0.1/o/p-natives-linux-64.jar");
  EXPECT_TRUE(vanilla_libraries(doc).empty());  // an entry with classifiers is no class-path library
}

TEST(VanillaLibraries, KeepsOnlyPlainArtifacts) {
  auto doc = doc_with(
      R"({"name": "a:plain:1", "rules": [{"action": "allow", "os": {"name": "osx"}}], "downloads": {"artifact": )" +
      artifact("a/plain.jar") + R"(}},
         {"name": "a:natives:1:natives-linux", "downloads": {"artifact": )" +
      artifact("a/n.jar") + R"(}},
         {"name": "a:empty-classifiers:1", "downloads": {"artifact": )" +
      artifact("a/e.jar") + R"(, "classifiers": {}}},
         {"name": "a:no-artifact:1", "downloads": {}})");
  // Only a:plain:1 stays; the natives-named entry, the entry with an empty classifiers object and
  // the one without artifact are dropped.
  auto libs = vanilla_libraries(doc);
  ASSERT_EQ(libs.size(), 1u);  // rules are not consulted for class-path libraries
  EXPECT_EQ(libs[0], (loaders::Library{"a:plain:1", "http://127.0.0.1/a/plain.jar", "a/plain.jar",
                                       std::string(kSha), 3}));
}

TEST(VanillaArguments, FollowsTheDocumentEra) {
  struct Case {
    std::string_view name;
    std::string extra;
    loaders::Arguments expected;
  };
  // A minecraftArguments string splits on any white space, Unicode ones included, and drops empty
  // pieces. The arguments object keeps plain strings and skips objects and numbers. When both
  // exist the object wins and a missing jvm list becomes empty; with neither there is no JVM list.
  const Case cases[] = {
      {"legacy line with double and trailing blanks",
       R"(, "minecraftArguments": "  --username ${auth_player_name}  --version\t${version_name} ")",
       {{"--username", "${auth_player_name}", "--version", "${version_name}"}, std::nullopt}},
      {"legacy line split on non-ASCII white space",
       ", \"minecraftArguments\": \"a\u3000b\u00a0c\"",
       {{"a", "b", "c"}, std::nullopt}},
      {"modern lists drop conditional objects",
       R"(, "arguments": {"game": ["--demo-off", {"rules": [{"action": "allow"}], "value": "--demo"}, 3],
                          "jvm": [{"rules": [], "value": ["-Xa"]}, "-cp", "${classpath}"]})",
       {{"--demo-off"}, std::vector<std::string>{"-cp", "${classpath}"}}},
      {"modern game of conditional objects only, empty jvm",
       R"(, "arguments": {"game": [{"rules": [], "value": "x"}], "jvm": []})",
       {{}, std::vector<std::string>{}}},
      {"both forms: arguments win",
       R"(, "minecraftArguments": "--legacy", "arguments": {"game": ["--modern"]})",
       {{"--modern"}, std::vector<std::string>{}}},
      {"neither form", "", {{}, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vanilla_arguments(doc_with("", c.extra)), c.expected);
  }
}

TEST(VanillaJavaVersion, DefaultsToEightAndRefusesValuesPastOneByte) {
  // A document without javaVersion gives 8.
  EXPECT_EQ(vanilla_java_version(doc_with(""))->major_version, 8);
  EXPECT_EQ(vanilla_java_version(doc_with("", R"(, "javaVersion": {"component": "c", "majorVersion": 17})"))
                ->major_version,
            17);
  // 264 is past the one-byte range the major version is held in, so it fails with a Conversion
  // error.
  auto big =
      vanilla_java_version(doc_with("", R"(, "javaVersion": {"component": "c", "majorVersion": 264})"));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text(), "Conversion error: Java major version 264 is out of range");
}

TEST(VanillaClient, IsNamedAfterTheDescriptorAndMayBeAbsent) {
  auto client = vanilla_client(pack_descriptor("my-pack"), doc_with(""));
  ASSERT_TRUE(client);
  // The client is named client, saved as the descriptor name plus .jar, and takes url, digest and
  // size 5 from downloads.client.
  EXPECT_EQ(*client, (Client{"client", "http://127.0.0.1/client.jar", "my-pack.jar", std::string(kSha), 5}));

  VanillaMetaData no_client = doc_with("");
  no_client.downloads.client.reset();
  auto missing = vanilla_client(pack_descriptor(), no_client);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "Missing field 'client' in manifest data");

  // The whole build tolerates the missing client that vanilla_client refuses.
  auto version = build_vanilla_version_without_assets(pack_descriptor(), no_client, linux_host());
  ASSERT_TRUE(version);
  EXPECT_FALSE(version->client);  // the build goes on without it
  EXPECT_FALSE(version->mods);
  ASSERT_TRUE(version->natives);
  EXPECT_TRUE(version->natives->empty());
  // The asset index keeps id, url, digest, size 9 and total 99 straight from assetIndex.
  EXPECT_EQ(version->assets_index,
            (loaders::AssetIndex{"17", "http://127.0.0.1/17.json", std::string(kSha), 9, 99}));
}

TEST(VanillaQuery, AnswersEachKindWithItsPart) {
  // No HTTP client is given; all seven kinds are answered from the document alone.
  VanillaEnvironment env{linux_host(), "", "http://127.0.0.1", nullptr};
  auto doc = doc_with("");
  struct Case {
    VersionQuery kind;
    std::string_view part;
  };
  const Case cases[] = {
      {VersionQuery::JavaVersion, "JavaVersion"}, {VersionQuery::MainClass, "MainClass"},
      {VersionQuery::Libraries, "Libraries"},     {VersionQuery::Natives, "Natives"},
      {VersionQuery::AssetsIndex, "AssetsIndex"}, {VersionQuery::Client, "Client"},
      {VersionQuery::Arguments, "Arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    auto part = query_vanilla_version(c.kind, doc, pack_descriptor(), env, {});
    ASSERT_TRUE(part) << part.error().text();
    // part_name checks that each kind is answered with its own variant.
    EXPECT_EQ(part_name(*part), c.part);
  }
}

TEST(VanillaConversion, RealDocumentsYieldTheLinuxNatives) {
  struct Case {
    std::string_view name;
    std::string file;
    std::uint8_t java;
    std::size_t libraries;
    std::vector<std::string> natives;
  };
  // Older documents list natives through the natives map with bare coordinates, 1.20.1 and later
  // by host-classifier names. The counts are what these fixtures give on the Linux host.
  const Case cases[] = {
      {"1.7.10",
       "versions/1.7.10.json",
       8,
       29,
       {"org.lwjgl.lwjgl:lwjgl-platform:2.9.1", "net.java.jinput:jinput-platform:2.0.5"}},
      {"1.12.2",
       "versions/1.12.2.json",
       8,
       34,
       {"org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209", "net.java.jinput:jinput-platform:2.0.5",
        "com.mojang:text2speech:1.10.3"}},
      {"1.20.1",
       "versions/1.20.1.json",
       17,
       46,
       {"org.lwjgl:lwjgl-glfw:3.3.1:natives-linux", "org.lwjgl:lwjgl-jemalloc:3.3.1:natives-linux",
        "org.lwjgl:lwjgl-openal:3.3.1:natives-linux", "org.lwjgl:lwjgl-opengl:3.3.1:natives-linux",
        "org.lwjgl:lwjgl-stb:3.3.1:natives-linux", "org.lwjgl:lwjgl-tinyfd:3.3.1:natives-linux",
        "org.lwjgl:lwjgl:3.3.1:natives-linux"}},
      {"1.21.1",
       "versions/1.21.1.json",
       21,
       49,
       {"org.lwjgl:lwjgl-freetype:3.3.3:natives-linux", "org.lwjgl:lwjgl-glfw:3.3.3:natives-linux",
        "org.lwjgl:lwjgl-jemalloc:3.3.3:natives-linux", "org.lwjgl:lwjgl-openal:3.3.3:natives-linux",
        "org.lwjgl:lwjgl-opengl:3.3.3:natives-linux", "org.lwjgl:lwjgl-stb:3.3.3:natives-linux",
        "org.lwjgl:lwjgl-tinyfd:3.3.3:natives-linux", "org.lwjgl:lwjgl:3.3.3:natives-linux"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse_version_document(fakes::read_fixture("real/" + c.file));
    ASSERT_TRUE(doc) << doc.error().message;
    auto v = build_vanilla_version_without_assets(pack_descriptor(), *doc, linux_host());
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(v->java_version.major_version, c.java);
    EXPECT_EQ(v->libraries.size(), c.libraries);
    EXPECT_EQ(names_of(*v->natives), c.natives);
    ASSERT_TRUE(v->client);
    // The client path follows the descriptor name, not the game version.
    EXPECT_EQ(v->client->path, "pack-1.0.jar");
  }
}

}  // namespace
}  // namespace vornic::loaders::vanilla
