/*
 * Tests the in-memory NeoForge library helpers: the version-free key that matches libraries, the
 * merge of a base list with added libraries, the client-extra library read from MC_EXTRA, path
 * checks on library records, JVM argument rewriting, and the installer's address and file path. No
 * test touches the network or the disk; each builds Library, NeoForgeMetaData or VersionDescriptor
 * values and compares results, mostly through case tables run under SCOPED_TRACE.
 */
#include "vornic-loaders/neoforge/neoforge_libraries.h"

#include <gtest/gtest.h>

#include "vornic-loaders/neoforge/neoforge.h"

namespace vornic::loaders::neoforge {
namespace {

// Builds a Library with only a name and an optional path; its other optional fields stay empty.
Library lib(std::string name, std::string path = "") { return Library{std::move(name), std::nullopt, std::move(path), std::nullopt, std::nullopt}; }

// Renders each library as its name, or name@path when a nonempty path is set, so one comparison
// checks both which slot an entry holds and whose data it carries.
std::vector<std::string> names(const std::vector<Library>& libs) {
  std::vector<std::string> out;
  for (const Library& l : libs) out.push_back(l.name + (l.path && !l.path->empty() ? "@" + *l.path : ""));
  return out;
}

TEST(NeoForgeLibraryKey, LeavesOutTheVersion) {
  struct Case {
    std::string_view coordinate;
    std::string_view key;
  };
  // The key drops the third piece, the version, and keeps a fourth as the classifier; a fifth
  // piece is dropped too, as in g:a:1:c:extra giving g:a:c, and names with fewer than three pieces
  // come back unchanged.
  const Case cases[] = {
      {"g:a:1", "g:a"},
      {"g:a:1:natives-linux", "g:a:natives-linux"},
      {"g:a:1:c:extra", "g:a:c"},
      {"g:a", "g:a"},
      {"plain", "plain"},
      {"net.neoforged:neoforge:21.1.248:universal", "net.neoforged:neoforge:universal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coordinate);
    EXPECT_EQ(neoforge_library_key(c.coordinate), c.key);
  }
  // Both helpers are phrased as negatives: is_not_neoforge_main_artifact is false for the client
  // and universal classifiers and true for the bare coordinate, while is_not_neoforge_universal is
  // false only for universal.
  EXPECT_FALSE(is_not_neoforge_main_artifact("net.neoforged:neoforge:21.1.248:client"));
  EXPECT_FALSE(is_not_neoforge_main_artifact("net.neoforged:neoforge:21.1.248:universal"));
  EXPECT_TRUE(is_not_neoforge_main_artifact("net.neoforged:neoforge:21.1.248"));
  EXPECT_TRUE(is_not_neoforge_universal("net.neoforged:neoforge:21.1.248:client"));
  EXPECT_FALSE(is_not_neoforge_universal("net.neoforged:neoforge:21.1.248:universal"));
}

TEST(MergeNeoForgeLibraries, ReplacesInPlaceAndAppendsTheRest) {
  const std::vector<Library> base{lib("g:a:1", "v"), lib("g:a:1:natives-linux"), lib("x:y:1")};
  const std::vector<Library> added{lib("g:a:2", "n"), lib("new:one:1"), lib("new:one:2")};
  // g:a:2 takes g:a:1's slot and brings its own path n; the natives entry has another key and
  // stays. Of the two added new:one versions only the later survives, appended after all base
  // entries.
  EXPECT_EQ(names(merge_neoforge_libraries(base, added)),
            (std::vector<std::string>{"g:a:2@n", "g:a:1:natives-linux", "x:y:1", "new:one:2"}));
  // Two base entries of one key: the later one is replaced.
  EXPECT_EQ(names(merge_neoforge_libraries({lib("g:a:1"), lib("g:a:2")}, {lib("g:a:3")})),
            (std::vector<std::string>{"g:a:1", "g:a:3"}));
}

TEST(ClientExtraLibrary, ReadsTheMcExtraEntry) {
  struct Case {
    std::string_view name;
    std::string_view client;
    std::optional<std::string_view> library;  // "name@path"
  };
  // The value may be wrapped in blanks, brackets and quotes. The path is built from group with
  // dots as slashes, artifact, version and optional classifier, e.g. [g.h:a:1:c] gives
  // g/h/a/1/a-1-c.jar, and a trailing @zip swaps the extension.
  const Case cases[] = {
      {"four pieces in brackets", "[g.h:a:1:c]", "g.h:a:1:c@g/h/a/1/a-1-c.jar"},
      {"three pieces with an extension", " ['g:a:1@zip'] ", "g:a:1@g/a/1/a-1.zip"},
      {"real entry", "[net.minecraft:client:1.21.1-20240808.144430:extra]",
       "net.minecraft:client:1.21.1-20240808.144430:extra@net/minecraft/client/1.21.1-20240808.144430/"
       "client-1.21.1-20240808.144430-extra.jar"},
      {"two pieces", "[g:a]", std::nullopt},
      {"a slash", "[g:a/b:1]", std::nullopt},
      {"empty", "[]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NeoForgeMetaData profile;
    // Only MC_EXTRA's client value drives the result; its server value stays empty.
    profile.data["MC_EXTRA"] = DataEntry{std::string(c.client), ""};
    auto extra = client_extra_library(profile);
    // Each case succeeds at the outer level: an unusable value such as two pieces, a slash or
    // empty brackets gives an empty optional, not an error.
    ASSERT_TRUE(extra) << extra.error().text();
    if (!c.library) {
      EXPECT_FALSE(*extra);
      continue;
    }
    ASSERT_TRUE(*extra);
    EXPECT_EQ((*extra)->name + "@" + *(*extra)->path, *c.library);
    // The built library carries no url.
    EXPECT_FALSE((*extra)->url);
  }
  // A profile with no MC_EXTRA at all also gives an empty optional.
  NeoForgeMetaData none;
  EXPECT_FALSE(*client_extra_library(none));
}

TEST(NeoForgeLibraryPaths, PathsThatLeaveTheLibrariesFolderAreRefused) {
  NeoForgeMetaData profile;
  // Unlike the cases above, [..:..:..] is not an empty optional but a Conversion error, because of
  // the path it would build.
  profile.data["MC_EXTRA"] = DataEntry{"[..:..:..]", ""};
  auto extra = client_extra_library(profile);
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error().kind, QueryErrorKind::Conversion);

  // Paths that climb upward, start at the root, climb after a subfolder, or carry a drive prefix
  // are each refused.
  for (std::string_view path : {"../../evil.jar", "/etc/evil.jar", "a/../../evil.jar", "C:evil.jar"}) {
    SCOPED_TRACE(path);
    // One download entry whose last field is the path under test; its url points at loopback.
    NeoForgeLibrary bad{"g:a:1", {{"", 1, "http://127.0.0.1/x", std::string(path)}}};
    auto record = library_record(bad);
    ASSERT_FALSE(record);
    // The message ends with the refused path verbatim.
    EXPECT_EQ(record.error().text(), "Conversion error: Library path is not safe: " + std::string(path));
  }
}

TEST(NeoForgeJvmArguments, IgnoreListAndClientJar) {
  struct Case {
    std::string_view name;
    std::vector<std::string> jvm;
    std::vector<std::string> expected;
  };
  const std::string client_jar = "-Dminecraft.client.jar=${library_directory}/../${version_name}.jar";
  // Only the first -DignoreList is rewritten: ${version_name}.jar and empty items are dropped,
  // e.g. a.jar,${version_name}.jar,,b.jar becomes a.jar,b.jar. The client-jar property goes to the
  // front unless the list already sets -Dminecraft.client.jar, and an empty input still gets it.
  const Case cases[] = {
      {"items cleaned, client JAR put first",
       {"-p", "-DignoreList=a.jar,${version_name}.jar,,b.jar"},
       {client_jar, "-p", "-DignoreList=a.jar,b.jar"}},
      {"only the version JAR listed", {"-DignoreList=${version_name}.jar"}, {client_jar, "-DignoreList="}},
      {"only the first list is rewritten",
       {"-DignoreList=,x", "-DignoreList=,y", "-Dminecraft.client.jar=mine.jar"},
       {"-DignoreList=x", "-DignoreList=,y", "-Dminecraft.client.jar=mine.jar"}},
      {"empty list", {}, {client_jar}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(neoforge_jvm_arguments(c.jvm), c.expected);
  }
}

TEST(NeoForgeInstallerAddress, LegacyUpTo1201) {
  core::ServiceEndpoints e;
  e.neoforge_maven = "http://maven.invalid/releases";
  struct Case {
    std::string_view mc;
    std::optional<bool> legacy;
    std::string_view url;
  };
  // Up to 1.20.1 the address uses the forge artifact with game-loader in its name; 1.20.2 and
  // later use neoforge with the loader version alone. 1.9.4 counts as legacy, so versions compare
  // by number, not as text, and a snapshot name gets no answer and falls back to the neoforge
  // address.
  const Case cases[] = {
      {"1.20.1", true, "http://maven.invalid/releases/net/neoforged/forge/1.20.1-47.1.3/forge-1.20.1-47.1.3-installer.jar"},
      {"1.19.4", true, "http://maven.invalid/releases/net/neoforged/forge/1.19.4-47.1.3/forge-1.19.4-47.1.3-installer.jar"},
      {"1.20", true, "http://maven.invalid/releases/net/neoforged/forge/1.20-47.1.3/forge-1.20-47.1.3-installer.jar"},
      {"1.9.4", true, "http://maven.invalid/releases/net/neoforged/forge/1.9.4-47.1.3/forge-1.9.4-47.1.3-installer.jar"},
      {"1.20.2", false, "http://maven.invalid/releases/net/neoforged/neoforge/47.1.3/neoforge-47.1.3-installer.jar"},
      {"1.21", false, "http://maven.invalid/releases/net/neoforged/neoforge/47.1.3/neoforge-47.1.3-installer.jar"},
      {"24w14a", std::nullopt, "http://maven.invalid/releases/net/neoforged/neoforge/47.1.3/neoforge-47.1.3-installer.jar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mc);
    EXPECT_EQ(is_legacy_neoforge(c.mc), c.legacy);
    EXPECT_EQ(neoforge_installer_url(e, c.mc, "47.1.3"), c.url);
  }
}

TEST(NeoForgeInstallerPath, LoaderVersionMustMakeAPlainFileName) {
  VersionDescriptor d;
  d.game_root = "/games/root";
  d.loader_version = "21.1.248";
  // The loader version becomes part of the file name under game_root/.neoforge.
  auto ok = neoforge_installer_path(d);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, std::filesystem::path("/games/root/.neoforge/neoforge-21.1.248-installer.jar"));
  // Values carrying separators or .. give no path.
  for (std::string_view bad : {"1/../../../x", "..\\x"}) {
    SCOPED_TRACE(bad);
    d.loader_version = std::string(bad);
    EXPECT_FALSE(neoforge_installer_path(d));
  }
}

}  // namespace
}  // namespace vornic::loaders::neoforge
