/*
 * Tests how a pack's dependency map or CurseForge loader list becomes a launcher version document,
 * named after a derived id, with a placeholder jar beside it. detect_mrpack_loader and
 * detect_curseforge_loader choose the loader, its version and the id. The two writers refuse ids
 * that are not one plain file name and write the JSON document. They add the placeholder jar
 * without replacing an existing jar, and remove earlier generated documents. Each test works in
 * its own temp directory.
 */
#include "vornic-packs/launch_metadata.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::read_file;
using fakes::ScopedTempDir;
using fakes::write_file;
using Deps = std::map<std::string, std::string>;

// Forge is chosen over fabric-loader when both are listed. The id is loader-game-loaderversion,
// except for neoforge, which leaves out the game version. Vanilla's id is the game version alone,
// with an empty loader version. Keys match case-sensitively, so "Forge" counts as no loader.
TEST(MrpackLoader, DetectionOrderAndIds) {
  struct Case {
    const char* name;
    Deps deps;
    const char* id;
    const char* loader_version;
  } cases[] = {
      {"forge is looked up before fabric", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15"}, {"forge", "47.2.0"}},
       "forge-1.20.1-47.2.0", "47.2.0"},
      {"neoforge leaves the game version out of the id", {{"minecraft", "1.21.1"}, {"neoforge", "21.1.1"}},
       "neoforge-21.1.1", "21.1.1"},
      {"fabric", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.7"}}, "fabric-1.20.1-0.15.7", "0.15.7"},
      {"quilt", {{"minecraft", "1.20.1"}, {"quilt-loader", "0.23"}}, "quilt-1.20.1-0.23", "0.23"},
      {"vanilla", {{"minecraft", "1.20.1"}}, "1.20.1", ""},
      {"keys are case-sensitive", {{"minecraft", "1.20.1"}, {"Forge", "1"}}, "1.20.1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto meta = detect_mrpack_loader(c.deps);
    ASSERT_TRUE(meta) << meta.error().message;
    EXPECT_EQ(meta->id(), c.id);
    EXPECT_EQ(meta->loader_version, c.loader_version);
  }
  // A loader alone is not enough: without a minecraft key, detection fails.
  auto missing = detect_mrpack_loader({{"fabric-loader", "0.15"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, ".mrpack dependencies 缺少 minecraft 版本");
}

// Each mod loader entry is read as a name and a version, split at a dash, underscore or blank,
// with the name matched regardless of case. The primary entry wins, otherwise the first one
// listed. A bare name, an unknown name or an empty list falls back to vanilla.
TEST(CurseForgeLoader, DetectionFromModLoaders) {
  struct Case {
    const char* name;
    CurseForgeMinecraft mc;
    PackLoader loader;
    const char* version;
    const char* id;
  } cases[] = {
      {"primary wins over the first", {"1.20.1", {{"forge-47.2.0", false}, {"neoforge-20.4.1", true}}},
       PackLoader::NeoForge, "20.4.1", "neoforge-20.4.1"},
      {"first when none is primary", {"1.20.1", {{"forge-47.2.0", false}, {"fabric-0.15", false}}}, PackLoader::Forge,
       "47.2.0", "forge-1.20.1-47.2.0"},
      {"underscore and capitals", {"1.20.1", {{"Forge_47.2.0", true}}}, PackLoader::Forge, "47.2.0",
       "forge-1.20.1-47.2.0"},
      {"blank separator", {"1.20.1", {{"forge 47.2.0", true}}}, PackLoader::Forge, "47.2.0", "forge-1.20.1-47.2.0"},
      {"nothing after the prefix is vanilla", {"1.20.1", {{"fabric", true}}}, PackLoader::Vanilla, "", "1.20.1"},
      {"an unknown loader is vanilla", {"1.20.1", {{"liteloader-1.2", true}}}, PackLoader::Vanilla, "", "1.20.1"},
      {"no loaders", {"1.20.1", {}}, PackLoader::Vanilla, "", "1.20.1"},
      {"version blanks are trimmed for the id", {"  1.20.1 ", {{"quilt-0.2", true}}}, PackLoader::Quilt, "0.2",
       "quilt-1.20.1-0.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto meta = detect_curseforge_loader(c.mc);
    ASSERT_TRUE(meta) << meta.error().message;
    EXPECT_EQ(meta->loader, c.loader);
    EXPECT_EQ(meta->loader_version, c.version);
    EXPECT_EQ(meta->id(), c.id);
  }
  // A game version of blanks only counts as missing, just as blanks around a real version are
  // trimmed for the id.
  auto missing = detect_curseforge_loader({"   ", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "CurseForge manifest 缺少 Minecraft 版本");
}

// The expected text is exact, so any change to field order, indentation or values fails here. The
// game arguments carry the forge and game versions, and the jar beside the document holds the
// placeholder bytes.
TEST(LaunchMetadata, GoldenForgeDocument) {
  ScopedTempDir dir;
  auto written = write_mrpack_launch_metadata(dir.path(), {{"minecraft", "1.20.1"}, {"forge", "47.2.0"}});
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(written->document, "forge-1.20.1-47.2.0.json");
  EXPECT_EQ(read_file(dir / "forge-1.20.1-47.2.0.json"),
            "{\n"
            "  \"arguments\": {\n"
            "    \"game\": [\n"
            "      \"--fml.forgeVersion\",\n"
            "      \"47.2.0\",\n"
            "      \"--fml.mcVersion\",\n"
            "      \"1.20.1\"\n"
            "    ]\n"
            "  },\n"
            "  \"id\": \"forge-1.20.1-47.2.0\",\n"
            "  \"launcherGenerated\": true,\n"
            "  \"launcherLoader\": \"forge\",\n"
            "  \"launcherLoaderVersion\": \"47.2.0\",\n"
            "  \"launcherMinecraftVersion\": \"1.20.1\",\n"
            "  \"libraries\": [],\n"
            "  \"mainClass\": \"net.minecraft.client.main.Main\"\n"
            "}");
  EXPECT_EQ(read_file(dir / "forge-1.20.1-47.2.0.jar"), std::string(placeholder_jar_bytes()));
}

// Each writer words a failed write of the document its own way, with the file system's text.
TEST(LaunchMetadata, AFailedWriteKeepsEachWritersText) {
  struct Case {
    const char* name;
    // Each row wraps one writer so the same folder trap can be applied to both.
    std::function<Result<WrittenLaunchMetadata>(const fs::path&)> write;
    std::string error;  // "{doc}" stands for the document's path
  } cases[] = {
      {"Modrinth pack",
       [](const fs::path& dir) { return write_mrpack_launch_metadata(dir, {{"minecraft", "1.20.1"}, {"forge", "47.2.0"}}); },
       "写入启动元数据失败 cannot replace {doc}: Is a directory"},
      {"CurseForge pack",
       [](const fs::path& dir) {
         return write_curseforge_launch_metadata(dir, {"1.20.1", {{"forge-47.2.0", true}}});
       },
       "写入 CurseForge 启动元数据失败: cannot replace {doc}: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    const fs::path doc = dir / "forge-1.20.1-47.2.0.json";
    // Creating doc/x leaves a non-empty folder where the document goes, so replacing it fails with
    // "Is a directory".
    fs::create_directories(doc / "x");
    auto written = c.write(dir.path());
    ASSERT_FALSE(written);
    std::string expected = c.error;
    // Swaps the five-character {doc} marker for the real document path.
    expected.replace(expected.find("{doc}"), 5, doc.string());
    EXPECT_EQ(written.error().kind, ErrorKind::Io);
    EXPECT_EQ(written.error().message, expected);
    // A failed document write must leave no placeholder jar behind.
    EXPECT_FALSE(fs::exists(dir / "forge-1.20.1-47.2.0.jar"));
  }
}

// The placeholder must be 22 bytes: four signature bytes followed by eighteen zero bytes, the
// empty ZIP the test name describes.
TEST(LaunchMetadata, PlaceholderIsAnEmptyZipOf22Bytes) {
  std::string_view bytes = placeholder_jar_bytes();
  ASSERT_EQ(bytes.size(), 22u);
  EXPECT_EQ(bytes.substr(0, 4), std::string_view("PK\x05\x06", 4));
  EXPECT_EQ(bytes.substr(4), std::string(18, '\0'));
}

// The returned game_version keeps the caller's blanks. The id, file name and
// launcherMinecraftVersion inside the document use the trimmed "1.20.1".
TEST(LaunchMetadata, CurseForgeKeepsTheVersionAsWrittenForTheCaller) {
  ScopedTempDir dir;
  auto written = write_curseforge_launch_metadata(dir.path(), {" 1.20.1 ", {{"fabric-0.15.7", true}}});
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(written->game_version, " 1.20.1 ");
  EXPECT_EQ(written->document, "fabric-1.20.1-0.15.7.json");
  EXPECT_NE(read_file(dir / "fabric-1.20.1-0.15.7.json").find("\"launcherMinecraftVersion\": \"1.20.1\""),
            std::string::npos);
}

// An existing document is overwritten, but a jar already at the placeholder's path keeps its
// contents.
TEST(LaunchMetadata, RewritesTheDocumentButKeepsAnExistingJar) {
  ScopedTempDir dir;
  write_file(dir / "1.20.1.json", "old");
  write_file(dir / "1.20.1.jar", "a real client jar");
  auto written = write_mrpack_launch_metadata(dir.path(), {{"minecraft", "1.20.1"}});
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_NE(read_file(dir / "1.20.1.json"), "old");
  EXPECT_EQ(read_file(dir / "1.20.1.jar"), "a real client jar");
}

// The first write leaves a fabric-1.20.1-0.15.7 document and placeholder jar. The second write
// removes every document marked launcherGenerated true, including other.json, and the old
// placeholder jar. notes.json, marked false, and other.jar stay, along with the new document.
TEST(LaunchMetadata, AnUpdateRemovesTheOldGeneratedDocumentOnly) {
  ScopedTempDir dir;
  ASSERT_TRUE(write_mrpack_launch_metadata(dir.path(), {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.7"}}));
  write_file(dir / "notes.json", R"({"launcherGenerated": false})");
  write_file(dir / "other.json", R"({"launcherGenerated": true})");
  write_file(dir / "other.jar", "a jar the player put there");
  auto written = write_mrpack_launch_metadata(dir.path(), {{"minecraft", "1.20.4"}, {"fabric-loader", "0.16.0"}});
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_FALSE(fs::exists(dir / "fabric-1.20.1-0.15.7.json"));
  EXPECT_FALSE(fs::exists(dir / "fabric-1.20.1-0.15.7.jar"));
  EXPECT_FALSE(fs::exists(dir / "other.json"));
  EXPECT_TRUE(fs::exists(dir / "other.jar"));  // not the placeholder: the player's file stays
  EXPECT_TRUE(fs::exists(dir / "notes.json"));
  EXPECT_TRUE(fs::exists(dir / "fabric-1.20.4-0.16.0.json"));
}

// Each bad id must fail with UnsafePath before anything is written, leaving the folder empty.
TEST(LaunchMetadata, RefusesIdsThatAreNotOnePlainFileName) {
  struct Case {
    const char* name;
    Deps deps;
  } cases[] = {
      {"climbs out", {{"minecraft", "../../x"}}},
      {"slash in the loader version", {{"minecraft", "1.20.1"}, {"neoforge", "a/b"}}},
      {"backslash", {{"minecraft", "a\\b"}}},
      {"colon", {{"minecraft", "C:x"}}},
      {"empty", {{"minecraft", ""}}},
      {"hidden", {{"minecraft", ".hidden"}}},
      {"control character", {{"minecraft", "1.20\n1"}}},
      {"too long", {{"minecraft", std::string(251, 'a')}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    auto written = write_mrpack_launch_metadata(dir.path(), c.deps);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, ErrorKind::UnsafePath);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  // With ".json" added, a 250-character id makes a 255-character file name and is allowed; the
  // 251-character case above is refused.
  EXPECT_TRUE(check_document_id(std::string(250, 'a')));
}

}  // namespace
}  // namespace vornic::packs
