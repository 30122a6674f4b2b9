/*
 * Tests get_complete_metadata, which merges a loader's profile or installer documents onto the
 * vanilla version, against a loopback fake HTTP server. Services points every endpoint of a
 * LoaderEnvironment at that server and builds one LoaderExtensions with a held clock. Each test
 * routes the documents its loader needs and checks the merged Version's main class, argument
 * lists, libraries and download addresses. Fabric and Quilt profiles, a NeoForge installer JAR,
 * the kinds served plain vanilla, repeat lookups and a vanilla failure are covered.
 */
#include "vornic-loaders/loader_extensions.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/fixtures.h"
#include "tests/fakes/held_clock.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "tests/fakes/test_http_client.h"
#include "tests/vornic-loaders/neoforge_documents.h"
#include "tests/vornic-loaders/vanilla_service.h"

namespace vornic::loaders {
namespace {

using fakes::sha1_hex;

// Reads a recorded loader document from the fixtures' "real/loaders/" folder.
std::string fixture(std::string_view name) { return fakes::read_fixture("real/loaders/" + std::string(name)); }

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text (at + to.size()), so a replacement that itself
  // contains `from` is not replaced again. For example, "0.14.21" to "0.14.22" changes each
  // occurrence once.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every service on one loopback fake, a game root, and the process-wide loader object.
struct Services {
  // Members are built in declaration order, so server, root and clock exist before the constructor
  // body uses them. They are destroyed in reverse order, so loaders goes before the clock it was
  // given.
  fakes::FakeHttpServer server;
  fakes::ScopedTempDir root;
  fakes::HeldClock clock;
  // Held by pointer so it can be built in the constructor body, after the environment is filled.
  std::unique_ptr<LoaderExtensions> loaders;
  VersionDescriptor d;

  explicit Services(Loader loader, std::string loader_version) {
    LoaderEnvironment env;
    env.client = &fakes::test_http_client();
    // A fixed host machine keeps platform-dependent results the same on any test machine.
    env.host = platform::host_platform_for_machine("x86_64");
    // Routes a vanilla manifest that knows "1.20.1" and returns its address. Any other game
    // version is then missing, which the failure test relies on.
    env.endpoints.version_manifest = fakes::serve_vanilla(server, "1.20.1");
    env.endpoints.asset_objects = server.url("/objects");
    env.endpoints.fabric_meta = server.url("/fabric-meta");
    env.endpoints.fabric_maven = server.url("/fabric-maven");
    env.endpoints.quilt_meta = server.url("/quilt-meta");
    env.endpoints.neoforge_maven = server.url("/neoforge/releases");
    loaders = std::make_unique<LoaderExtensions>(env, clock);
    d.name = "pack";
    d.game_version = "1.20.1";
    d.loader = loader;
    d.loader_version = std::move(loader_version);
    // The game root is the temporary directory; the NeoForge test also builds its installer
    // archive here.
    d.game_root = root.path();
  }

  // Every call goes through the same LoaderExtensions, so whatever it keeps between calls carries
  // over within a test.
  QueryResult<SharedVersionPart> complete() { return get_complete_metadata(*loaders, d, {}); }
};

std::vector<std::string> library_names(const Version& v) {
  std::vector<std::string> out;
  for (const Library& l : v.libraries) out.push_back(l.name);
  return out;
}

// Dereferences the result and then the shared part, and takes its Version alternative. std::get
// throws if another alternative is held, which fails the test.
const Version& version_of(const QueryResult<SharedVersionPart>& r) { return std::get<Version>(**r); }

TEST(CompleteMetadata, FabricProfileMergedOntoTheVanillaVersion) {
  Services s(Loader::Fabric, "0.14.21");
  // The recorded profile names the public Fabric Maven; rewriting that to the fake's
  // /fabric-maven/ keeps every library address on the loopback server.
  const std::string profile =
      replaced(fixture("fabric-0.14.21-1.20.1.json"), "https://maven.fabricmc.net/", s.server.url("/fabric-maven/"));
  s.server.route("/fabric-meta/v2/versions/loader/1.20.1/0.14.21/profile/json", fakes::status_only(200, profile));
  // The checksum served beside the loader JAR must reappear as the library's sha1, so the merge
  // takes it from the Maven .sha1 file.
  s.server.route("/fabric-maven/net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar.sha1",
                 fakes::status_only(200, sha1_hex("loader")));

  auto complete = s.complete();
  ASSERT_TRUE(complete) << complete.error().text();
  const Version& v = version_of(complete);
  EXPECT_EQ(v.main_class.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  // The game list is vanilla's alone, while the JVM list gains Fabric's entry after vanilla's, so
  // Fabric's JVM arguments are merged.
  EXPECT_EQ(v.arguments.game, (std::vector<std::string>{"--username", "${auth_player_name}"}));
  EXPECT_EQ(v.arguments.jvm, (std::vector<std::string>{"-Djava.library.path=${natives_directory}",
                                                       "-DFabricMcEmu= net.minecraft.client.main.Main "}));
  const auto names = library_names(v);
  EXPECT_EQ(names.size(), 12u) << "11 Fabric libraries, brigadier kept, vanilla asm replaced";
  // Fabric's asm 9.5 replaces vanilla's 9.3 instead of sitting beside it.
  EXPECT_EQ(std::count(names.begin(), names.end(), "org.ow2.asm:asm:9.5"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "org.ow2.asm:asm:9.3"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "com.mojang:brigadier:1.1.8"), 1);
  const auto loader = std::find_if(v.libraries.begin(), v.libraries.end(),
                                   [](const Library& l) { return l.name == "net.fabricmc:fabric-loader:0.14.21"; });
  ASSERT_NE(loader, v.libraries.end());
  EXPECT_EQ(loader->url, s.server.url("/fabric-maven/net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar"));
  EXPECT_EQ(loader->sha1, sha1_hex("loader"));

  // Within the hour the same descriptor is answered from the cache.
  const auto requests = s.server.requests().size();
  // The request count is taken before this call. An equal count afterwards means no request
  // reached the server; the held clock has not moved.
  ASSERT_TRUE(s.complete());
  EXPECT_EQ(s.server.requests().size(), requests);
  // A loader updated in place under the same name is looked up again.
  s.d.loader_version = "0.14.22";
  // Every "0.14.21" in the profile becomes "0.14.22", so the loader library's name changes too.
  // Finding it shows the changed loader_version was not answered with the earlier result.
  s.server.route("/fabric-meta/v2/versions/loader/1.20.1/0.14.22/profile/json",
                 fakes::status_only(200, replaced(profile, "0.14.21", "0.14.22")));
  auto updated = s.complete();
  ASSERT_TRUE(updated) << updated.error().text();
  const auto updated_names = library_names(version_of(updated));
  EXPECT_EQ(std::count(updated_names.begin(), updated_names.end(), "net.fabricmc:fabric-loader:0.14.22"), 1);
}

TEST(CompleteMetadata, QuiltProfileMergedOntoTheVanillaVersion) {
  Services s(Loader::Quilt, "0.19.2");
  // The two library URLs differ only in a trailing slash. Both libraries appear in the merged
  // list.
  s.server.route("/quilt-meta/v3/versions/loader/1.20.1/0.19.2/profile/json",
                 fakes::status_only(200, R"({"id": "q", "inheritsFrom": "1.20.1", "type": "release", "releaseTime": "r",
                   "time": "t", "mainClass": "org.quiltmc.loader.impl.launch.knot.KnotClient",
                   "arguments": {"game": ["--quilt"], "jvm": ["-Dignored"]},
                   "libraries": [{"name": "org.ow2.asm:asm:9.6", "url": ")" + s.server.url("/quilt-maven/") + R"("},
                                 {"name": "org.quiltmc:quilt-loader:0.19.2", "url": ")" + s.server.url("/quilt-maven") + R"("}]})"));
  auto complete = s.complete();
  ASSERT_TRUE(complete) << complete.error().text();
  const Version& v = version_of(complete);
  EXPECT_EQ(v.main_class.main_class, "org.quiltmc.loader.impl.launch.knot.KnotClient");
  // "--quilt" is appended to vanilla's game list, but "-Dignored" is dropped: Quilt keeps the
  // vanilla JVM list.
  EXPECT_EQ(v.arguments.game, (std::vector<std::string>{"--username", "${auth_player_name}", "--quilt"}));
  EXPECT_EQ(v.arguments.jvm, std::vector<std::string>{"-Djava.library.path=${natives_directory}"});
  // asm 9.6 takes vanilla asm's first place, brigadier stays, and the Quilt loader is appended.
  EXPECT_EQ(library_names(v), (std::vector<std::string>{"org.ow2.asm:asm:9.6", "com.mojang:brigadier:1.1.8",
                                                        "org.quiltmc:quilt-loader:0.19.2"}));
}

// Fabric and Quilt share one install; what sets them apart is their row: the service and the
// version in the profile's address, the repository of a library that names none (Quilt's name
// theirs), and whether the profile's JVM list is merged (Quilt keeps the vanilla one).
TEST(CompleteMetadata, ProfileLoadersDifferOnlyInTheirRow) {
  struct Case {
    Loader loader;
    std::string profile_path;
    std::string library;  // "MAVEN" stands for the fake's address
    std::vector<std::string> jvm;
    // The address path the loader library is expected to get. Fabric's library names no
    // repository, so fabric_maven plus the Maven layout g/loader/7.0/loader-7.0.jar is used;
    // Quilt's comes from its own url.
    std::string library_path;
  };
  const Case cases[] = {
      {Loader::Fabric, "/fabric-meta/v2/versions/loader/1.20.1/7.0/profile/json",
       R"({"name": "g:loader:7.0", "size": 1})",
       {"-Djava.library.path=${natives_directory}", "-Dloader"}, "/fabric-maven/g/loader/7.0/loader-7.0.jar"},
      {Loader::Quilt, "/quilt-meta/v3/versions/loader/1.20.1/7.0/profile/json",
       R"({"name": "g:loader:7.0", "url": "MAVEN/quilt-maven"})",
       {"-Djava.library.path=${natives_directory}"}, "/quilt-maven/g/loader/7.0/loader-7.0.jar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(loader_name(c.loader));
    Services s(c.loader, "7.0");
    // server.url("") is the fake's base address, so "MAVEN/quilt-maven" becomes an address on the
    // fake.
    const std::string library = replaced(c.library, "MAVEN", s.server.url(""));
    s.server.route(c.profile_path,
                   fakes::status_only(200, R"({"id": "p", "inheritsFrom": "1.20.1", "type": "release", "releaseTime": "r",
                     "time": "t", "mainClass": "Knot", "arguments": {"game": ["--g"], "jvm": ["-Dloader"]},
                     "libraries": [)" + library + "]}"));
    auto complete = s.complete();
    ASSERT_TRUE(complete) << complete.error().text();
    const Version& v = version_of(complete);
    EXPECT_EQ(v.main_class.main_class, "Knot");
    EXPECT_EQ(v.arguments.game, (std::vector<std::string>{"--username", "${auth_player_name}", "--g"}));
    // Fabric's row adds "-Dloader" after the vanilla entry; Quilt's keeps only the vanilla entry.
    EXPECT_EQ(v.arguments.jvm, c.jvm);
    const auto loader = std::find_if(v.libraries.begin(), v.libraries.end(),
                                     [](const Library& l) { return l.name == "g:loader:7.0"; });
    ASSERT_NE(loader, v.libraries.end());
    EXPECT_EQ(loader->url, s.server.url(c.library_path));
  }
}

TEST(CompleteMetadata, NeoForgeInstallerDocumentsMergedOntoTheVanillaVersion) {
  Services s(Loader::NeoForge, "47.1.3");
  fakes::VersionParts version;
  // One installer library replaces vanilla brigadier 1.1.8 with 1.2.0.
  version.libraries = "[" + fakes::neoforge_library_json("com.mojang:brigadier:1.2.0", "com/mojang/brigadier/1.2.0/b.jar") + "]";
  // The installer JAR is a zip with the two documents written by neoforge_documents.h. It is read
  // back as bytes and served at the Maven path built from "1.20.1-47.1.3".
  fakes::write_zip(s.root / "built.jar", {{"install_profile.json", fakes::install_profile_json()},
                                          {"version.json", fakes::version_json(version)}});
  const std::string jar = fakes::read_file(s.root / "built.jar");
  const std::string path = "/neoforge/releases/net/neoforged/forge/1.20.1-47.1.3/forge-1.20.1-47.1.3-installer.jar";
  s.server.route(path, fakes::status_only(200, jar));
  // The .sha1 route carries the hash of the exact bytes served, so the download's checksum
  // matches.
  s.server.route(path + ".sha1", fakes::status_only(200, sha1_hex(jar)));
  auto complete = s.complete();
  ASSERT_TRUE(complete) << complete.error().text();
  const Version& v = version_of(complete);
  EXPECT_EQ(v.main_class.main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  // The last name comes from the install profile's MC_EXTRA client entry, so the installer's data
  // adds a library after the merged ones.
  EXPECT_EQ(library_names(v), (std::vector<std::string>{"org.ow2.asm:asm:9.3", "com.mojang:brigadier:1.2.0",
                                                        "net.minecraft:client:1.21.1-20240808.144430:extra"}));
  // The merged NeoForge version carries no client download.
  EXPECT_FALSE(v.client);
}

TEST(CompleteMetadata, ForgeAndOtherKindsAreServedTheVanillaVersion) {
  // Only the vanilla manifest is routed, yet each kind succeeds with vanilla's main class.
  for (Loader loader : {Loader::Forge, Loader::Vanilla, Loader::Optifine, Loader::VornicUpdater}) {
    SCOPED_TRACE(loader_name(loader));
    Services s(loader, "47.2.0");
    auto complete = s.complete();
    ASSERT_TRUE(complete) << complete.error().text();
    EXPECT_EQ(version_of(complete).main_class.main_class, "net.minecraft.client.main.Main");
  }
}

TEST(CompleteMetadata, AVanillaFailureIsTheMergesFailure) {
  Services s(Loader::Fabric, "0.14.21");
  // The Fabric profile for 9.9 is routed, so only the vanilla lookup can fail, and its error text
  // passes through unchanged.
  s.d.game_version = "9.9";
  s.server.route("/fabric-meta/v2/versions/loader/9.9/0.14.21/profile/json",
                 fakes::status_only(200, replaced(fixture("fabric-0.14.21-1.20.1.json"), "https://maven.fabricmc.net/",
                                                  s.server.url("/fabric-maven/"))));
  auto complete = s.complete();
  ASSERT_FALSE(complete);
  EXPECT_EQ(complete.error().text(), "Version '9.9' not found in manifest");
}

}  // namespace
}  // namespace vornic::loaders
