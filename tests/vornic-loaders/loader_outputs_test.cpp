/*
 * Tests the launch files the loader step writes into a game root. build_neoforge_main_jar picks or
 * merges NeoForge's JARs into the instance JAR and copies the installer's version document as the
 * instance's. sync_forge_version does the same for Forge. Also tested are
 * patch_alias_version_jvm_args, which rewrites a document's JVM list, and check_launch_names.
 * LoaderRoot gives each test its own temporary root and a LocalLaunchConfig for version "pack";
 * NeoForgeRoot and ForgeRoot derive the installer's output paths from it. A test writes installer
 * outputs, runs a step, then reads back instance_jar_path and instance_json_path.
 */
#include "vornic-loaders/loader_outputs.h"

#include <functional>

#include <gtest/gtest.h>

#include "vornic-loaders/json_file.h"
#include "vornic-loaders/launch_files.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::loaders {
namespace {

namespace fakes = vornic::fakes;

namespace fs = std::filesystem;
using namespace loader_paths;

std::vector<std::string> entry_names(const fs::path& zip) {
  std::vector<std::string> names;
  // "name=content" in archive order, so one comparison checks entry order and which copy of a
  // duplicated name was kept.
  for (const auto& e : fakes::read_zip(zip)) names.push_back(e.name + "=" + e.content);
  return names;
}

// A game root of its own and the launch of version "pack" in it, with one loader's version.
struct LoaderRoot {
  fakes::ScopedTempDir root;
  LocalLaunchConfig ctx;
  LoaderRoot(Loader loader, std::string game_version, std::string loader_version) {
    // Every instance path below is derived from this version name and the game root.
    ctx.version_name = "pack";
    ctx.game_root = root.path();
    ctx.loader_version = std::move(loader_version);
    ctx.game_version = std::move(game_version);
    ctx.loader = loader;
  }
};

struct NeoForgeRoot : LoaderRoot {
  // Fixed versions; the NeoForge paths depend only on the game root and loader_version.
  NeoForgeRoot() : LoaderRoot(Loader::NeoForge, "1.21.1", "21.1.248") {}
  fs::path main_jar() const { return neoforge_version_jar_path(ctx.game_root, ctx.loader_version); }
  fs::path client() const { return neoforge_client_jar_path(ctx.game_root, ctx.loader_version); }
  fs::path universal() const { return neoforge_universal_jar_path(ctx.game_root, ctx.loader_version); }
  fs::path standard_json() const { return neoforge_version_json_path(ctx.game_root, ctx.loader_version); }
  void write_standard_json() const {
    // The ignore list names "pack.jar", the instance's own JAR. The copied document is expected to
    // lose that entry, as the merge test shows with "-DignoreList=a.jar".
    fakes::write_file(standard_json(), R"({"id": "neoforge-21.1.248", "arguments": {"jvm": ["-DignoreList=a.jar,pack.jar"]}})");
  }
};

TEST(BuildNeoForgeMainJar, MergesClientAndUniversalJarsClientFirst) {
  NeoForgeRoot r;
  fs::create_directories(r.client().parent_path());
  fakes::write_zip(r.client(), {{"META-INF/", ""}, {"a.txt", "client a"}, {"shared.txt", "from client"}});
  fakes::write_zip(r.universal(), {{"shared.txt", "from universal"}, {"u.bin", "universal", true}, {"META-INF/", ""}});
  r.write_standard_json();
  auto built = build_neoforge_main_jar(r.ctx);
  ASSERT_TRUE(built) << built.error().message;
  // Client entries come first in client order and win shared.txt. Universal adds only u.bin, and
  // "META-INF/" appears once.
  EXPECT_EQ(entry_names(r.main_jar()),
            (std::vector<std::string>{"META-INF/=", "a.txt=client a", "shared.txt=from client", "u.bin=universal"}));
  // The instance JAR is a byte copy of the merged main JAR.
  EXPECT_EQ(fakes::read_file(instance_jar_path(r.ctx)), fakes::read_file(r.main_jar()));
  auto doc = read_json_file(instance_json_path(r.ctx));
  ASSERT_TRUE(doc);
  // The client-JAR alias is put at the front of the JVM list and pack.jar is removed from the
  // ignore list.
  EXPECT_EQ((*doc)["arguments"]["jvm"],
            nlohmann::ordered_json::parse(
                R"(["-Dminecraft.client.jar=${library_directory}/../${version_name}.jar", "-DignoreList=a.jar"])"));
}

TEST(BuildNeoForgeMainJar, AFailedMergeLeavesNoMainJar) {
  NeoForgeRoot r;
  fs::create_directories(r.client().parent_path());
  fakes::write_zip(r.client(), {{"a.txt", "client a"}});
  fakes::write_file(r.universal(), "damaged: not an archive");
  r.write_standard_json();
  auto built = build_neoforge_main_jar(r.ctx);
  ASSERT_FALSE(built);
  // The message is a fixed prefix, the universal JAR's path, ": " and the reader's own detail.
  EXPECT_TRUE(built.error().message.starts_with("读取 NeoForge JAR 失败 " + r.universal().string() + ": ")) << built.error().message;
  // After the failure the folder holds only the standard document.
  EXPECT_EQ(fakes::list_files(r.main_jar().parent_path()), std::vector<std::string>{"neoforge-21.1.248.json"})
      << "neither the main JAR nor a temporary file is left";
}

TEST(BuildNeoForgeMainJar, ChoosesTheSourceJar) {
  struct Case {
    std::string_view name;
    bool main, client, universal;
    // Files hold short plain texts, not archives, so a successful case shows a straight copy and
    // no merge was tried.
    std::string_view copied;  // content of "{name}.jar" afterwards, or the start of the error
  };
  const Case cases[] = {
      {"main JAR wins over the client JAR", true, true, false, "main"},
      {"client JAR alone is copied, no merge", false, true, false, "client"},
      {"universal JAR alone", false, false, true, "universal"},
      {"no JAR at all", false, false, false, "NeoForge installer 未生成可用的启动 JAR: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NeoForgeRoot r;
    if (c.main) fakes::write_file(r.main_jar(), "main");
    if (c.client) fakes::write_file(r.client(), "client");
    if (c.universal) fakes::write_file(r.universal(), "universal");
    r.write_standard_json();
    auto built = build_neoforge_main_jar(r.ctx);
    // With no source JAR the step fails and creates no instance JAR.
    if (!c.main && !c.client && !c.universal) {
      ASSERT_FALSE(built);
      EXPECT_TRUE(built.error().message.starts_with(c.copied));
      EXPECT_FALSE(fs::exists(instance_jar_path(r.ctx)));
      continue;
    }
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(fakes::read_file(instance_jar_path(r.ctx)), c.copied);
  }
}

// The instance's document as the sync leaves it, to the byte, and the texts of a standard
// document it cannot use.
TEST(BuildNeoForgeMainJar, InstanceDocumentBytesAndFailures) {
  // The document is written with two-space indentation. Members keep their order, including "n":
  // 1.5 after "arguments", and "id" becomes the version name. The four launcher markers are
  // appended at the end.
  struct Case {
    const char* name;
    std::string standard;  // the installer's standard document
    std::string expected;  // the instance's document afterwards, or the error text
    bool fails = false;
  } cases[] = {
      {"jvm list pointed at the version name, then marked",
       R"({"id":"neoforge-21.1.248","arguments":{"jvm":["-DignoreList=a.jar,pack.jar","-Dx=1"]},"n":1.5})",
       "{\n"
       "  \"id\": \"pack\",\n"
       "  \"arguments\": {\n"
       "    \"jvm\": [\n"
       "      \"-Dminecraft.client.jar=${library_directory}/../${version_name}.jar\",\n"
       "      \"-DignoreList=a.jar\",\n"
       "      \"-Dx=1\"\n"
       "    ]\n"
       "  },\n"
       "  \"n\": 1.5,\n"
       "  \"launcherGenerated\": true,\n"
       "  \"launcherLoader\": \"neoforge\",\n"
       "  \"launcherLoaderVersion\": \"21.1.248\",\n"
       "  \"launcherMinecraftVersion\": \"1.21.1\"\n"
       "}"},
      {"without a jvm list only marked", R"({"id":"neoforge-21.1.248","mainClass":"a.B"})",
       "{\n"
       "  \"id\": \"pack\",\n"
       "  \"mainClass\": \"a.B\",\n"
       "  \"launcherGenerated\": true,\n"
       "  \"launcherLoader\": \"neoforge\",\n"
       "  \"launcherLoaderVersion\": \"21.1.248\",\n"
       "  \"launcherMinecraftVersion\": \"1.21.1\"\n"
       "}"},
      {"not JSON", "{", "解析 ASCII 版本元数据别名失败: EOF while parsing an object at line 1 column 1", true},
      {"empty", "", "解析 ASCII 版本元数据别名失败: EOF while parsing a value at line 1 column 0", true},
      {"not an object", "[1]", "解析 NeoForge 版本元数据失败: not a JSON object", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NeoForgeRoot r;
    fakes::write_file(r.main_jar(), "main");
    fakes::write_file(r.standard_json(), c.standard);
    const std::size_t parses = json_document_parses();
    auto built = build_neoforge_main_jar(r.ctx);
    // Checked before the failure branch, so even failing cases parse the document exactly once.
    EXPECT_EQ(json_document_parses() - parses, 1u) << "the copied document is parsed once for both edits";
    if (c.fails) {
      ASSERT_FALSE(built);
      EXPECT_EQ(built.error().message, c.expected);
      continue;
    }
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(fakes::read_file(instance_json_path(r.ctx)), c.expected);
  }
}

TEST(BuildNeoForgeMainJar, KeepsAnInstanceJarOfTheSameSizeAndNeedsTheStandardDocument) {
  // Both JARs are four bytes long.
  NeoForgeRoot r;
  fakes::write_file(r.main_jar(), "main");
  fakes::write_file(instance_jar_path(r.ctx), "mine");
  auto missing = build_neoforge_main_jar(r.ctx);
  ASSERT_FALSE(missing);
  // A missing standard document fails the step even though an instance JAR already exists.
  EXPECT_EQ(missing.error().message, "NeoForge installer 未生成标准版本 JSON: " + r.standard_json().string());
  r.write_standard_json();
  ASSERT_TRUE(build_neoforge_main_jar(r.ctx));
  EXPECT_EQ(fakes::read_file(instance_jar_path(r.ctx)), "mine") << "same size: contents are not compared";
}

struct ForgeRoot : LoaderRoot {
  ForgeRoot() : LoaderRoot(Loader::Forge, "1.20.1", "47.2.0") {}
  // The Forge document's path depends on both the game and the loader version.
  fs::path forge_json() const { return forge_version_json_path(ctx.game_root, ctx.game_version, ctx.loader_version); }
};

// The copy the loader step makes of an installer's document stands for the pack's launch
// metadata: marked as the launcher's own, so the next pack update replaces it.
TEST(LoaderStepCopy, IsMarkedAsTheLaunchersOwn) {
  struct Case {
    std::string_view name;
    // Both sync_forge_version and build_neoforge_main_jar have this signature, so one table runs
    // either step.
    std::function<Result<void>(const LocalLaunchConfig&)> step;
    vornic::loaders::Loader loader;
    std::string loader_version, game_version;
    std::function<void(const fs::path& root)> installer_outputs;
    std::string expected;  // the instance's document afterwards
  };
  const Case cases[] = {
      {"forge", sync_forge_version, vornic::loaders::Loader::Forge, "47.2.0", "1.20.1",
       [](const fs::path& root) {
         fakes::write_file(forge_version_json_path(root, "1.20.1", "47.2.0"),
                           R"({"id": "1.20.1-forge-47.2.0", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher"})");
       },
       R"({"id": "pack", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
           "launcherGenerated": true, "launcherLoader": "forge", "launcherLoaderVersion": "47.2.0",
           "launcherMinecraftVersion": "1.20.1"})"},
      {"neoforge", build_neoforge_main_jar, vornic::loaders::Loader::NeoForge, "21.1.248", "1.21.1",
       [](const fs::path& root) {
         fakes::write_file(neoforge_version_jar_path(root, "21.1.248"), "main");
         fakes::write_file(neoforge_version_json_path(root, "21.1.248"),
                           R"({"id": "neoforge-21.1.248", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
                               "arguments": {"jvm": ["-DignoreList=a.jar,pack.jar"]}})");
       },
       R"({"id": "pack", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
           "arguments": {"jvm": ["-Dminecraft.client.jar=${library_directory}/../${version_name}.jar", "-DignoreList=a.jar"]},
           "launcherGenerated": true, "launcherLoader": "neoforge", "launcherLoaderVersion": "21.1.248",
           "launcherMinecraftVersion": "1.21.1"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir root;
    LocalLaunchConfig ctx;
    ctx.version_name = "pack";
    ctx.game_root = root.path();
    ctx.loader_version = c.loader_version;
    ctx.game_version = c.game_version;
    ctx.loader = c.loader;
    c.installer_outputs(root.path());
    for (int run = 0; run < 2; ++run) {  // a later launch syncs again: the mark stays, nothing doubles
      auto synced = c.step(ctx);
      ASSERT_TRUE(synced) << synced.error().message;
      auto doc = read_json_file(instance_json_path(ctx));
      ASSERT_TRUE(doc);
      // ordered_json keeps member order, so the markers must also sit after the copied members.
      // dump() shows the document actually read.
      EXPECT_EQ(*doc, nlohmann::ordered_json::parse(c.expected)) << doc->dump();
    }
  }
}

TEST(SyncForgeVersion, WithoutAForgeJarTheInstanceGetsAnEmptyArchive) {
  ForgeRoot r;
  fakes::write_file(r.forge_json(), "{}");
  ASSERT_TRUE(sync_forge_version(r.ctx));
  // 22 bytes is a ZIP holding only its end-of-central-directory record, which is an empty archive.
  EXPECT_TRUE(fakes::read_zip(instance_jar_path(r.ctx)).empty());
  EXPECT_EQ(fs::file_size(instance_jar_path(r.ctx)), 22u);
  fakes::write_file(instance_jar_path(r.ctx), "kept");
  ASSERT_TRUE(sync_forge_version(r.ctx));
  // Even the content "kept", which is not an archive, survives a second run, so an existing
  // instance JAR is left alone here.
  EXPECT_EQ(fakes::read_file(instance_jar_path(r.ctx)), "kept") << "a second run leaves the JAR";

  ForgeRoot with_jar;
  fakes::write_file(with_jar.forge_json(), "{}");
  // The Forge JAR sits in the Forge version folder under the "1.20.1-forge-47.2.0" name, and its
  // bytes become the instance JAR.
  fakes::write_file(forge_version_dir(with_jar.ctx.game_root, "1.20.1", "47.2.0") / "1.20.1-forge-47.2.0.jar", "forge jar");
  ASSERT_TRUE(sync_forge_version(with_jar.ctx));
  EXPECT_EQ(fakes::read_file(instance_jar_path(with_jar.ctx)), "forge jar");
}

TEST(SyncForgeVersion, FailsWithoutTheForgeDocument) {
  ForgeRoot r;
  auto synced = sync_forge_version(r.ctx);
  ASSERT_FALSE(synced);
  // The message names the missing document's full path.
  EXPECT_EQ(synced.error().message, "Forge installer 未生成版本 JSON: " + r.forge_json().string());
}

TEST(PatchAliasVersionJvmArgs, PointsTheDocumentAtItsOwnJar) {
  struct Case {
    std::string_view name;
    std::string jvm;       // the document's "jvm" list
    std::string expected;  // after the patch
  };
  const std::string alias = R"("-Dminecraft.client.jar=${library_directory}/../${version_name}.jar")";
  const Case cases[] = {
      {"ignore list cleaned, alias added", R"(["-DignoreList=a.jar,${version_name}.jar,,pack.jar,b.jar"])",
       "[" + alias + R"(, "-DignoreList=a.jar,b.jar"])"},
      {"named client JAR replaced", R"(["-Dminecraft.client.jar=${library_directory}/../pack.jar", "-p"])",
       "[" + alias + R"(, "-p"])"},
      {"already patched", "[" + alias + "]", "[" + alias + "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir dir;
    fakes::write_file(dir / "pack.json", R"({"arguments": {"jvm": )" + c.jvm + "}}");
    auto read = read_json_file(dir / "pack.json");
    ASSERT_TRUE(read);
    // The document is passed by reference and edited in place; the equality check below shows the
    // edited object is also what gets written.
    ASSERT_TRUE(patch_alias_version_jvm_args(dir / "pack.json", *read, "pack"));
    auto doc = read_json_file(dir / "pack.json");
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["arguments"]["jvm"], nlohmann::ordered_json::parse(c.expected));
    EXPECT_EQ(*read, *doc) << "the patched document is the one written";
  }
  fakes::ScopedTempDir dir;
  const std::string no_jvm = R"({"arguments": {"game": []}})";
  fakes::write_file(dir / "pack.json", no_jvm);
  auto read = read_json_file(dir / "pack.json");
  ASSERT_TRUE(read);
  ASSERT_TRUE(patch_alias_version_jvm_args(dir / "pack.json", *read, "pack"));
  // The file's bytes stay unchanged, so without a jvm list nothing is written back.
  EXPECT_EQ(fakes::read_file(dir / "pack.json"), no_jvm) << "a document without a jvm list is not rewritten";
}

TEST(CheckLaunchNames, RefusesNamesThatLeaveTheirFolder) {
  // Aggregate order: version name, an empty second member, game root, loader version, game
  // version, loader.
  LocalLaunchConfig ok{"pack", {}, "/r", "47.2.0", "1.20.1", vornic::loaders::Loader::Forge};
  EXPECT_TRUE(check_launch_names(ok));
  // ":" and control characters: refused here, where the launch's later checks would refuse them.
  for (std::string bad : {"../x", "a/b", "..", "", "47:2", "47\t2"}) {
    SCOPED_TRACE(bad);
    LocalLaunchConfig c = ok;
    c.loader_version = bad;
    // Only loader_version varies. Each name is refused, and the message ends with the name as
    // given.
    auto r = check_launch_names(c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "版本名称不安全: " + bad);
  }
}

}  // namespace
}  // namespace vornic::loaders
