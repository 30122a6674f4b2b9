/*
 * Tests turning an instance's mmc-pack.json into a version id and loader, and materializing that
 * instance into a game root that a launch can use. The table test passes already-parsed JSON to
 * parse_prism_components and checks each loader's id shape, or the error prefix for a rejected
 * pack. The fixture writes a vanilla 1.20.1 pack under a temporary launcher folder before each
 * test. Tests that need another loader overwrite the pack before calling run(). The checks cover
 * the version document written into the game root, the copied client JAR, the assets link, when
 * the document is rewritten, and what a missing or broken pack leaves behind.
 */
#include "vornic-launch/launch/prism_materialization.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fakes/fixtures.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;
using loaders::Loader;

// The cases show each id shape: NeoForge gives neoforge-<loader>, Fabric and Quilt give
// <name>-<game>-<loader>, Forge gives <game>-forge-<loader>, and vanilla gives the bare game
// version. Component order does not matter, a cachedVersion is read when version is absent, and of
// two loaders the later one is chosen.
TEST(PrismComponents, PacksToVersionIds) {
  struct Case {
    const char* name;
    std::string pack;
    std::string version_id;  // empty: expect `error`
    Loader loader;
    // Compared as a prefix, so the message may carry more text after it, such as the offending
    // value.
    std::string error;
  } cases[] = {
      {"neoforge",
       R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.neoforged","version":"20.1.2"}]})",
       "neoforge-20.1.2", Loader::NeoForge, ""},
      {"fabric puts the game version first",
       R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.fabricmc.fabric-loader","version":"0.15.7"}]})",
       "fabric-1.20.1-0.15.7", Loader::Fabric, ""},
      {"quilt", R"({"components":[{"uid":"org.quiltmc.quilt-loader","version":"0.26"},{"uid":"net.minecraft","version":"1.21"}]})",
       "quilt-1.21-0.26", Loader::Quilt, ""},
      {"forge from cachedVersion",
       R"({"components":[{"uid":"net.minecraft","cachedVersion":"1.20.1"},{"uid":"net.minecraftforge","version":"47.2.0"}]})",
       "1.20.1-forge-47.2.0", Loader::Forge, ""},
      {"vanilla", R"({"components":[{"uid":"org.lwjgl3","version":"3.3.1"},{"uid":"net.minecraft","version":"1.20.1"}]})",
       "1.20.1", Loader::Vanilla, ""},
      {"the later loader wins",
       R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.minecraftforge","version":"47"},{"uid":"net.neoforged","version":"20.1.2"}]})",
       "neoforge-20.1.2", Loader::NeoForge, ""},
      {"no component list", R"({"components":{}})", "", Loader::Vanilla, "mmc-pack.json 缺少 components 数组"},
      {"no component with a uid", R"({"components":[{"version":"1"}]})", "", Loader::Vanilla,
       "mmc-pack.json 中没有有效组件"},
      {"game component without any version", R"({"components":[{"uid":"net.minecraft"}]})", "", Loader::Vanilla,
       "Prism 实例缺少 net.minecraft 组件，无法识别 Minecraft 版本"},
      {"traversal in the game version", R"({"components":[{"uid":"net.minecraft","version":"../../x"}]})", "",
       Loader::Vanilla, "mmc-pack.json 中的组件版本无效: ../../x"},
      {"separator in the loader version",
       R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.neoforged","version":"a\\b"}]})", "",
       Loader::Vanilla, "mmc-pack.json 中的组件版本无效: a\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The JSON is parsed here rather than read from disk, so only the component rules are under
    // test; ordered_json keeps keys in text order.
    auto parsed = parse_prism_components(nlohmann::ordered_json::parse(c.pack));
    if (c.version_id.empty()) {
      // An ASSERT ends the whole test function, not just this case, so error() is read only on a
      // failed result.
      ASSERT_FALSE(parsed);
      EXPECT_TRUE(parsed.error().text().starts_with(c.error)) << parsed.error().text();
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(parsed->version_id, c.version_id);
    EXPECT_EQ(parsed->loader, c.loader);
  }
}

// A pack copied from a real instance must still give the game-then-forge id shape.
TEST(PrismComponents, RealPackIsForge) {
  const std::string text = vornic::fakes::read_fixture("real/prism/stuffycraft-superex-1.20.1/mmc-pack.json");
  auto parsed = parse_prism_components(nlohmann::ordered_json::parse(text));
  ASSERT_TRUE(parsed) << parsed.error().text();
  EXPECT_EQ(parsed->version_id, "1.20.1-forge-47.2.32");
  EXPECT_EQ(parsed->loader, Loader::Forge);
}

class PrismMaterializeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(instance() / "mmc-pack.json",
               R"({"components":[{"uid":"net.minecraft","version":"1.20.1"}]})");
  }
  // Layout under the temporary folder: the launcher root, its instances/Pack instance, and that
  // instance's minecraft folder as the game root.
  fs::path prism() const { return tmp_ / "PrismLauncher"; }
  fs::path instance() const { return prism() / "instances" / "Pack"; }
  fs::path game() const { return instance() / "minecraft"; }
  LaunchResult<LocalLaunchConfig> run() {
    // Each call builds a new JsonDocuments, so repeated runs within one test share none of it.
    JsonDocuments documents;
    return materialize_prism_instance(prism(), instance(), game(), [this](std::string_view l) { lines_.emplace_back(l); },
                                      documents);
  }
  ScopedTempDir tmp_;
  std::vector<std::string> lines_;
};

TEST_F(PrismMaterializeTest, NeoForgeDocumentCarriesFmlArguments) {
  write_file(instance() / "mmc-pack.json",
             R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.neoforged","version":"20.1.2"}]})");
  auto config = run();
  ASSERT_TRUE(config) << config.error().text();
  // The document is named after the version id and sits in the game root. The exact bytes pin
  // two-space indentation, keys in sorted order, no trailing newline, and game arguments that pass
  // the loader and game versions.
  EXPECT_EQ(config->version_json_path, game() / "neoforge-20.1.2.json");
  EXPECT_EQ(read_file(game() / "neoforge-20.1.2.json"),
            "{\n"
            "  \"arguments\": {\n"
            "    \"game\": [\n"
            "      \"--fml.neoForgeVersion\",\n"
            "      \"20.1.2\",\n"
            "      \"--fml.mcVersion\",\n"
            "      \"1.20.1\"\n"
            "    ]\n"
            "  },\n"
            "  \"id\": \"neoforge-20.1.2\",\n"
            "  \"launcherGenerated\": true,\n"
            "  \"launcherLoader\": \"neoforge\",\n"
            "  \"launcherLoaderVersion\": \"20.1.2\",\n"
            "  \"launcherMinecraftVersion\": \"1.20.1\",\n"
            "  \"libraries\": [],\n"
            "  \"mainClass\": \"net.minecraft.client.main.Main\"\n"
            "}");
}

TEST_F(PrismMaterializeTest, VanillaGetsDocumentClientJarAndLinkedAssets) {
  // The client JAR is looked up in the launcher's libraries tree at this group/name/version path,
  // and is then copied as <version>.jar into the game root.
  const fs::path client = prism() / "libraries/com/mojang/minecraft/1.20.1/minecraft-1.20.1-client.jar";
  write_file(client, "client");
  write_file(prism() / "assets" / "indexes" / "5.json", "{}");
  auto config = run();
  ASSERT_TRUE(config) << config.error().text();
  EXPECT_EQ(config->version_name, "1.20.1");
  EXPECT_EQ(config->game_root, game());
  EXPECT_EQ(config->version_json_path, game() / "1.20.1.json");
  EXPECT_EQ(config->loader, Loader::Vanilla);
  EXPECT_EQ(read_file(game() / "1.20.1.jar"), "client");
  // The game root's assets become a link to the launcher's assets folder, so the index written
  // there is seen through it.
  EXPECT_TRUE(fs::is_symlink(game() / "assets"));
  EXPECT_TRUE(fs::exists(game() / "assets" / "indexes" / "5.json"));
  // The last log line sums up the version, loader and game version.
  EXPECT_EQ(lines_.back(), "[LAUNCH] Prism instance materialized: version=1.20.1 loader=Vanilla mc=1.20.1");
}

TEST_F(PrismMaterializeTest, InstallerDocumentIsKeptAndExistingAssetsLeftAlone) {
  write_file(instance() / "mmc-pack.json",
             R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.minecraftforge","version":"47.2.0"}]})");
  const std::string installer_doc = R"({"id":"1.20.1-forge-47.2.0","mainClass":"cpw.mods.bootstraplauncher.BootstrapLauncher"})";
  // A document without the launcherGenerated mark is left byte for byte as it was.
  write_file(game() / "1.20.1-forge-47.2.0.json", installer_doc);
  write_file(game() / "assets" / "mine.txt", "m");
  // The launcher has an assets folder too, so only the game root's own folder keeps the link from
  // being made.
  fs::create_directories(prism() / "assets");
  ASSERT_TRUE(run());
  EXPECT_EQ(read_file(game() / "1.20.1-forge-47.2.0.json"), installer_doc);
  EXPECT_FALSE(fs::is_symlink(game() / "assets"));
  EXPECT_EQ(read_file(game() / "assets" / "mine.txt"), "m");
}

// The generated document is written only when the file differs from it byte for byte: the
// install marker keys on its time.
TEST_F(PrismMaterializeTest, TheDocumentIsRewrittenOnlyWhenItsBytesDiffer) {
  const fs::path doc = game() / "1.20.1.json";
  ASSERT_TRUE(run());
  const std::string generated = read_file(doc);  // as the first launch wrote it
  ASSERT_NE(generated.find("\"launcherGenerated\": true"), std::string::npos) << generated;
  // Same content in compact layout: the bytes differ, so this case expects a rewrite even though
  // the JSON is equal.
  const std::string reformatted = nlohmann::ordered_json::parse(generated).dump();
  const std::string installer = R"({"id":"1.20.1","mainClass":"net.fabricmc.loader.Main"})";
  struct Case {
    const char* name;
    std::string before;  // "" for no file
    std::string after;
    bool rewritten;
  } cases[] = {
      {"no document yet", "", generated, true},
      {"the same bytes", generated, generated, false},
      {"the same document in another layout", reformatted, generated, true},
      {"not JSON", "{", generated, true},
      {"an installer's document", installer, installer, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(doc);
    // An hour in the past, so a rewrite during this run always shows up as a changed time.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    if (!c.before.empty()) {
      write_file(doc, c.before);
      // Set after writing, because writing the file gives it the current time.
      fs::last_write_time(doc, old_time);
    }
    auto config = run();
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(read_file(doc), c.after);
    // The file time moved exactly when the case expects a rewrite.
    EXPECT_EQ(fs::last_write_time(doc) != old_time, c.rewritten);
  }
}

TEST_F(PrismMaterializeTest, MissingPackIsReported) {
  fs::remove(instance() / "mmc-pack.json");
  auto config = run();
  ASSERT_FALSE(config);
  // The error names the pack's full path after its fixed prefix.
  EXPECT_TRUE(config.error().text().starts_with("读取 mmc-pack.json 失败 " + (instance() / "mmc-pack.json").string()));
  // No game folder exists afterwards, so the failure comes before anything is written.
  EXPECT_FALSE(fs::exists(game()));
}

TEST_F(PrismMaterializeTest, APackThatIsNotJsonIsReported) {
  // Both a truncated object and an empty file must give the parse error rather than the
  // missing-file one.
  for (const char* text : {"{", ""}) {
    SCOPED_TRACE(text);
    write_file(instance() / "mmc-pack.json", text);
    auto config = run();
    ASSERT_FALSE(config);
    EXPECT_TRUE(config.error().text().starts_with("解析 mmc-pack.json 失败: ")) << config.error().text();
    EXPECT_FALSE(fs::exists(game()));
  }
}

}  // namespace
}  // namespace vornic::launch
