/*
 * Tests how an instance folder becomes a launch. It checks which folder is taken as the game root,
 * which version JSON document is chosen and how candidates rank, and which loader and versions a
 * document names. It also covers how resolve_local_launch_config joins these steps, either
 * launching in place or through an ASCII alias under the launch-roots folder. Each table-driven
 * test lays files into a fresh temporary folder with build, calls the function under test and
 * compares paths relative to the instance folder. Resolution can share a JsonDocuments cache, so
 * the tests count parses through json_document_parses and check that the chosen document stays
 * parsed for the caller.
 */
#include "vornic-launch/launch/instance_resolution.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/json.h"
#include "vornic-launch/launch/json_documents.h"
#include "vornic-launch/launch/launch_alias.h"
#include "vornic-launch/launch/version_document_probe.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using fakes::ScopedTempDir;
using fakes::write_file;
using loaders::Loader;

// An ordinary installer-style document: a string main class, no launcherGenerated flag and no
// loader arguments, so it ranks above generated documents.
constexpr const char* kVanilla = R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main"})";
// The launcherGenerated flag ranks this document below an installer document when both have their
// JARs, but a generated document that has its JAR still beats one that lacks it.
constexpr const char* kGenerated =
    R"({"id":"gen","mainClass":"net.minecraft.client.main.Main","launcherGenerated":true})";
// The BootstrapLauncher main class decides ties between documents that are otherwise equal.
constexpr const char* kBootstrap = R"({"id":"neo","mainClass":"cpw.mods.bootstraplauncher.BootstrapLauncher"})";
// mainClass must be a string: a numeric one makes the document unusable, so the search passes over
// it as if the file were absent.
constexpr const char* kNumericMain = R"({"id":"1.20.1","mainClass":5})";

// Files of one layout: relative path -> content.
using Layout = std::map<std::string, std::string>;

// Writes each file of the layout under root. Nested paths such as versions/x/x.json go straight
// into a bare folder, so write_file must make their parent folders. Map order is by path, but no
// case depends on the order of writing.
void build(const fs::path& root, const Layout& layout) {
  for (const auto& [path, content] : layout) write_file(root / path, content);
}

// Each case finds the game root first and then chooses the document under that root. The root must
// come first because choose_version_document is told whether it is searching the instance folder
// itself.
TEST(ChooseVersionDocument, LayoutsToTheChosenDocument) {
  struct Case {
    const char* name;
    Layout layout;
    std::string game_root;  // relative to the instance folder; "-" when none is found
    std::string document;   // relative to the instance folder
  } cases[] = {
      {"versions search comes before the root",
       {{"1.20.1.json", kVanilla}, {"1.20.1.jar", "j"}, {"versions/x/x.json", kVanilla}},
       "",
       "versions/x/x.json"},
      {"a document with its JAR beats a generated one without",
       {{"a.json", kVanilla}, {"b.json", kGenerated}, {"b.jar", "j"}},
       "",
       "b.json"},
      {"installer document beats a generated one, both with JARs",
       {{"a.json", kGenerated}, {"a.jar", "j"}, {"b.json", kVanilla}, {"b.jar", "j"}},
       "",
       "b.json"},
      {"BootstrapLauncher wins among equals",
       {{"a.json", kVanilla}, {"z.json", kBootstrap}},
       "",
       "z.json"},
      {"equal ranks go to the smaller path", {{"b.json", kVanilla}, {"a.json", kVanilla}}, "", "a.json"},
      {"one unparsable file hides its folder",
       {{"versions/a/a.json", kVanilla}, {"versions/a/broken.json", "{"}, {"versions/b/b.json", kVanilla}},
       "",
       "versions/b/b.json"},
      {"numeric mainClass is passed over",
       {{"versions/a/a.json", kNumericMain}, {"versions/b/b.json", kVanilla}},
       "",
       "versions/b/b.json"},
      {"a sub-folder with a document becomes the game root",
       {{"readme.txt", "x"}, {".minecraft/versions/v/v.json", kVanilla}},
       ".minecraft",
       ".minecraft/versions/v/v.json"},
      {"the alias folder is never the game root",
       {{".launch-root/versions/v/v.json", kVanilla}, {"pack/v.json", kVanilla}},
       "pack",
       "pack/v.json"},
      {"extension is case-sensitive", {{"V.JSON", kVanilla}}, "-", ""},
      {"no document anywhere", {{"mods/a.jar", "j"}}, "-", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh ScopedTempDir for each case keeps one case's files out of the next.
    ScopedTempDir tmp;
    const fs::path inst = tmp / "inst";
    fs::create_directories(inst);
    build(inst, c.layout);
    auto root = find_game_root(inst);
    // "-" marks cases where find_game_root itself fails, so no document is chosen. The text is the
    // same not-found message that resolve_local_launch_config reports for bad documents further
    // down.
    if (c.game_root == "-") {
      ASSERT_FALSE(root);
      EXPECT_EQ(root.error().text(), "未找到可启动的实例根目录（缺少可识别的 Minecraft/Forge 版本 JSON）");
      continue;
    }
    ASSERT_TRUE(root) << root.error().text();
    // An empty game_root means the instance folder itself; for example ".minecraft" expects
    // inst/.minecraft.
    EXPECT_EQ(*root, c.game_root.empty() ? inst : inst / c.game_root);
    // The flag is true only when the root is the instance folder, which is what allows the runtime
    // sub-folder search in the next test.
    auto doc = choose_version_document(*root, *root == inst);
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(*doc, inst / c.document);
  }
}

// The same layout gives a document only when the flag marks the folder as the instance folder.
// With false, the runtime sub-folder is not searched and a different error text comes back.
TEST(ChooseVersionDocument, RuntimeFolderIsSearchedOnlyForTheInstanceFolder) {
  ScopedTempDir tmp;
  write_file(tmp / "inst" / "runtime" / "versions" / "v" / "v.json", kVanilla);
  auto doc = choose_version_document(tmp / "inst", true);
  ASSERT_TRUE(doc);
  EXPECT_EQ(*doc, tmp / "inst" / "runtime" / "versions" / "v" / "v.json");
  auto none = choose_version_document(tmp / "inst", false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "实例目录中没有可识别的版本元数据");
}

// A pack's launch metadata for Forge 47.2.0 and NeoForge 21.1.248, as the pack install writes it
// into the instance folder, and the documents their installers leave under "versions".
constexpr const char* kForgePack =
    R"({"arguments":{"game":["--fml.forgeVersion","47.2.0","--fml.mcVersion","1.20.1"]},
        "id":"forge-1.20.1-47.2.0","launcherGenerated":true,"launcherLoader":"forge",
        "launcherLoaderVersion":"47.2.0","launcherMinecraftVersion":"1.20.1","libraries":[],
        "mainClass":"net.minecraft.client.main.Main"})";
// What the loader's installer leaves under versions. It has the BootstrapLauncher main class and
// the same loader and game versions as kForgePack, so its folder name, 1.20.1-forge-47.2.0, is the
// one the pack's fml arguments predict.
constexpr const char* kForgeInstalled =
    R"({"id":"1.20.1-forge-47.2.0","mainClass":"cpw.mods.bootstraplauncher.BootstrapLauncher",
        "arguments":{"game":["--launchTarget","forgeclient","--fml.forgeVersion","47.2.0","--fml.mcVersion","1.20.1"]}})";
// The same shape with loader version 47.1.0, so its folder does not match what the pack's
// arguments predict and it is not taken as the pack's own installer output.
constexpr const char* kOtherForgeInstalled =
    R"({"id":"1.20.1-forge-47.1.0","mainClass":"cpw.mods.bootstraplauncher.BootstrapLauncher",
        "arguments":{"game":["--fml.forgeVersion","47.1.0","--fml.mcVersion","1.20.1"]}})";
// A pack document for the second loader, whose arguments use --fml.neoForgeVersion in place of
// --fml.forgeVersion.
constexpr const char* kNeoForgePack =
    R"({"arguments":{"game":["--fml.neoForgeVersion","21.1.248","--fml.mcVersion","1.21.1"]},
        "id":"neoforge-21.1.248","launcherGenerated":true,"launcherLoader":"neoforge",
        "launcherLoaderVersion":"21.1.248","launcherMinecraftVersion":"1.21.1","libraries":[],
        "mainClass":"net.minecraft.client.main.Main"})";
// The installed document for the second loader. Its id equals the pack's id, so its folder,
// neoforge-21.1.248, is the one the pack's arguments predict.
constexpr const char* kNeoForgeInstalled =
    R"({"id":"neoforge-21.1.248","mainClass":"cpw.mods.bootstraplauncher.BootstrapLauncher",
        "arguments":{"game":["--fml.neoForgeVersion","21.1.248","--fml.mcVersion","1.21.1"]}})";
// Has no fml arguments, so nothing names an installer output folder and the usual versions-first
// order applies.
constexpr const char* kFabricPack =
    R"({"id":"fabric-1.20.1-0.14.21","launcherGenerated":true,"launcherLoader":"fabric",
        "launcherLoaderVersion":"0.14.21","launcherMinecraftVersion":"1.20.1","libraries":[],
        "mainClass":"net.minecraft.client.main.Main"})";

// When versions holds the installer output that the root document's arguments predict, the root
// document is kept, even beside other documents under versions. The predicted paths are
// versions/<game>-forge-<loader>/<same>.json, or versions/neoforge-<loader>/<same>.json for the
// second loader. When that output is missing, or only a folder stands at its path, a document
// under versions comes first as usual.
TEST(ChooseVersionDocument, InstalledLoaderKeepsTheInstanceDocument) {
  struct Case {
    const char* name;
    Layout layout;
    std::string document;  // relative to the instance folder
  } cases[] = {
      {"before the first launch the pack's document is the only one",
       {{"forge-1.20.1-47.2.0.json", kForgePack}, {"forge-1.20.1-47.2.0.jar", "j"}},
       "forge-1.20.1-47.2.0.json"},
      {"the Forge installer's document does not displace the pack's",
       {{"forge-1.20.1-47.2.0.json", kForgePack}, {"forge-1.20.1-47.2.0.jar", "j"},
        {"versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", kForgeInstalled}},
       "forge-1.20.1-47.2.0.json"},
      // The installers also fetch the game's own document into "versions", which sorts first.
      {"nor does the game's document the installer fetched",
       {{"forge-1.20.1-47.2.0.json", kForgePack}, {"forge-1.20.1-47.2.0.jar", "j"},
        {"versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", kForgeInstalled},
        {"versions/1.20.1/1.20.1.json", kVanilla}, {"versions/1.20.1/1.20.1.jar", "j"}},
       "forge-1.20.1-47.2.0.json"},
      {"the Forge document the loader step copied into the root",
       {{"forge-1.20.1-47.2.0.json", kForgeInstalled}, {"forge-1.20.1-47.2.0.jar", "j"},
        {"versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", kForgeInstalled}},
       "forge-1.20.1-47.2.0.json"},
      {"the NeoForge installer's document and JAR do not displace the pack's",
       {{"neoforge-21.1.248.json", kNeoForgePack}, {"neoforge-21.1.248.jar", "j"},
        {"versions/neoforge-21.1.248/neoforge-21.1.248.json", kNeoForgeInstalled},
        {"versions/neoforge-21.1.248/neoforge-21.1.248.jar", "j"}},
       "neoforge-21.1.248.json"},
      {"the NeoForge document the loader step copied into the root",
       {{"neoforge-21.1.248.json", kNeoForgeInstalled}, {"neoforge-21.1.248.jar", "j"},
        {"versions/neoforge-21.1.248/neoforge-21.1.248.json", kNeoForgeInstalled}},
       "neoforge-21.1.248.json"},
      {"another Forge version's installer document still comes first",
       {{"forge-1.20.1-47.2.0.json", kForgePack}, {"forge-1.20.1-47.2.0.jar", "j"},
        {"versions/1.20.1-forge-47.1.0/1.20.1-forge-47.1.0.json", kOtherForgeInstalled}},
       "versions/1.20.1-forge-47.1.0/1.20.1-forge-47.1.0.json"},
      {"a NeoForge folder does not count as Forge's installer output",
       {{"forge-1.20.1-47.2.0.json", kForgePack}, {"forge-1.20.1-47.2.0.jar", "j"},
        {"versions/neoforge-47.2.0/neoforge-47.2.0.json", kNeoForgeInstalled}},
       "versions/neoforge-47.2.0/neoforge-47.2.0.json"},
      {"a folder where the installer's document belongs is not a document",
       {{"forge-1.20.1-47.2.0.json", kForgePack}, {"forge-1.20.1-47.2.0.jar", "j"},
        {"versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json/x", "x"}, {"versions/v/v.json", kVanilla}},
       "versions/v/v.json"},
      {"loaders without an installer keep the versions search first",
       {{"fabric-1.20.1-0.14.21.json", kFabricPack}, {"fabric-1.20.1-0.14.21.jar", "j"},
        {"versions/fabric-loader-0.14.21-1.20.1/fabric-loader-0.14.21-1.20.1.json", kVanilla}},
       "versions/fabric-loader-0.14.21-1.20.1/fabric-loader-0.14.21-1.20.1.json"},
      {"a vanilla root document keeps the versions search first",
       {{"1.20.1.json", kVanilla}, {"1.20.1.jar", "j"}, {"versions/1.20.1/1.20.1.json", kVanilla}},
       "versions/1.20.1/1.20.1.json"},
      // The loader version becomes a path: "21.1.248/x" must not reach a file two folders down.
      {"a loader version that is not one plain name names no file",
       {{"neoforge.json", R"({"id":"n","mainClass":"a.B",
                              "arguments":{"game":["--fml.neoForgeVersion","21.1.248/x","--fml.mcVersion","1.21.1"]}})"},
        {"versions/neoforge-21.1.248/x/neoforge-21.1.248/x.json", kNeoForgeInstalled},
        {"versions/v/v.json", kVanilla}},
       "versions/v/v.json"},
  };
  // Every case runs on the instance folder, and each layout has a document directly in it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir tmp;
    const fs::path inst = tmp / "inst";
    fs::create_directories(inst);
    build(inst, c.layout);
    // The flag is passed as true directly: the search starts at the instance folder, with no
    // find_game_root step.
    auto doc = choose_version_document(inst, true);
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(*doc, inst / c.document);
  }
}

// The installer output is present, so resolution keeps the pack's root document. The version name
// is therefore the pack's id, not the installer folder's, and because that document sits directly
// in the instance folder, no alias root is made.
TEST(ResolveLocalLaunchConfig, InstalledForgeRelaunchesUnderThePacksName) {
  ScopedTempDir tmp;
  const fs::path roots = tmp / "roots";
  const fs::path inst = tmp / "inst";
  build(inst, {{"forge-1.20.1-47.2.0.json", kForgePack}, {"forge-1.20.1-47.2.0.jar", "j"},
               {"versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", kForgeInstalled}});
  // The arguments are the instance folder, its name, no PrismInstanceFolders and the launch-roots
  // folder; the log sink drops every line.
  auto config = resolve_local_launch_config({inst, "inst", std::nullopt, roots}, [](std::string_view) {});
  ASSERT_TRUE(config) << config.error().text();
  // The name the install marker and the kept metadata of the first launch were written under.
  EXPECT_EQ(config->version_name, "forge-1.20.1-47.2.0");
  EXPECT_EQ(config->game_root, inst);
  EXPECT_EQ(config->loader, Loader::Forge);
  EXPECT_EQ(config->loader_version, "47.2.0");
  EXPECT_EQ(config->game_version, "1.20.1");
  // The roots folder was never created, which shows that no alias was prepared.
  EXPECT_FALSE(fs::exists(roots));
}

// The cases trace the detection order. Launcher keys come first: the loader name matches
// regardless of case ("NeoForge"), and id stands in for the game version when
// launcherMinecraftVersion is absent. An unknown loader name, or a known one with no version of
// any kind, falls through to the fml arguments. A forge version without --fml.mcVersion fails
// rather than guessing. An id like 1.12.2-forge-14.23.5.2860 is taken as a plain game version,
// while fabric-loader-0.14.21-1.20.1 is rejected.
TEST(DetectLoader, DocumentsToLoaders) {
  struct Case {
    const char* name;
    const char* doc;
    Loader loader;
    std::string loader_version;
    std::string game;
    std::string error;  // non-empty: the expected failure text
  } cases[] = {
      {"launcher keys",
       R"({"launcherLoader":"NeoForge","launcherMinecraftVersion":"1.21.1","launcherLoaderVersion":"21.1.1","id":"x"})",
       Loader::NeoForge, "21.1.1", "1.21.1", ""},
      {"launcher keys fall back to id", R"({"launcherLoader":"fabric","id":"1.20.1"})", Loader::Fabric, "", "1.20.1",
       ""},
      {"unknown launcher loader falls through",
       R"({"launcherLoader":"liteloader","id":"1.12.2"})", Loader::Vanilla, "", "1.12.2", ""},
      {"launcher loader without any version falls through to fml",
       R"({"launcherLoader":"forge","arguments":{"game":["--fml.forgeVersion","47.2.0","--fml.mcVersion","1.20.1"]}})",
       Loader::Forge, "47.2.0", "1.20.1", ""},
      {"neoforge arguments",
       R"({"id":"neo","arguments":{"game":["--fml.neoForgeVersion","21.1.255","--fml.mcVersion","1.21.1"]}})",
       Loader::NeoForge, "21.1.255", "1.21.1", ""},
      {"fml without mc version", R"({"id":"x","arguments":{"game":["--fml.forgeVersion","47.2.0"]}})", Loader::Forge,
       "", "", "实例元数据缺少 --fml.mcVersion，无法识别 Minecraft 版本"},
      {"legacy minecraftArguments document with a digit id",
       R"({"id":"1.12.2-forge-14.23.5.2860","minecraftArguments":"--username ${auth_player_name}"})",
       Loader::Vanilla, "", "1.12.2-forge-14.23.5.2860", ""},
      {"unrecognised", R"({"id":"fabric-loader-0.14.21-1.20.1"})", Loader::Vanilla, "", "",
       "当前实例不是可识别的 Vanilla/NeoForge 版本，暂不支持启动"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // detect_loader takes an already parsed document; every text here is valid JSON, so the parse
    // itself cannot throw.
    auto detected = detect_loader(nlohmann::ordered_json::parse(c.doc));
    if (!c.error.empty()) {
      ASSERT_FALSE(detected);
      EXPECT_EQ(detected.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(detected) << detected.error().text();
    EXPECT_EQ(detected->loader, c.loader);
    EXPECT_EQ(detected->loader_version, c.loader_version);
    EXPECT_EQ(detected->minecraft_version, c.game);
  }
}

// An in-place launch and an aliased launch share one JsonDocuments cache. The aliased launch then
// runs again with a fresh cache, to show that an already patched copy is read but not rewritten.
TEST(ResolveLocalLaunchConfig, InPlaceAndThroughAnAlias) {
  ScopedTempDir tmp;
  const fs::path roots = tmp / "home" / ".quenvar" / "launch-roots";
  std::vector<std::string> lines;
  const platform::LogSink log = [&](std::string_view l) { lines.emplace_back(l); };

  // Each document is parsed once, however often the resolution looks at it, and the chosen one
  // stays with the reader, parsed.
  write_file(tmp / "plain" / "1.20.1.json", kVanilla);
  JsonDocuments documents;
  // json_document_parses counts parses across the process, so the test compares differences, never
  // totals.
  std::size_t parses = json_document_parses();
  auto plain = resolve_local_launch_config({tmp / "plain", "plain", std::nullopt, roots}, log, documents);
  ASSERT_TRUE(plain) << plain.error().text();
  // Reading the chosen path again from the same cache must not parse again: the difference just
  // below stays at 1.
  const JsonDocument& chosen = documents.read(plain->version_json_path);
  EXPECT_EQ(json_document_parses() - parses, 1u);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, nlohmann::ordered_json::parse(kVanilla));
  // An ASCII folder with the document directly in it needs no alias, so the game root and version
  // name stay those of the instance.
  EXPECT_EQ(plain->game_root, tmp / "plain");
  EXPECT_EQ(plain->version_name, "1.20.1");
  EXPECT_EQ(plain->version_json_path, tmp / "plain" / "1.20.1.json");
  EXPECT_EQ(plain->loader, Loader::Vanilla);
  EXPECT_EQ(plain->game_version, "1.20.1");

  // A non-ASCII folder name with the document under versions, so resolution goes through an alias
  // root named by launch_alias_name.
  const fs::path inst = tmp / "整合包A";
  write_file(inst / "versions" / "1.20.1-forge-47.2.0" / "1.20.1-forge-47.2.0.json",
             R"({"id":"1.20.1-forge-47.2.0","mainClass":"cpw.mods.bootstraplauncher.BootstrapLauncher",
                 "arguments":{"game":["--fml.forgeVersion","47.2.0","--fml.mcVersion","1.20.1"]}})");
  parses = json_document_parses();
  auto aliased = resolve_local_launch_config({inst, "整合包A", std::nullopt, roots}, log, documents);
  ASSERT_TRUE(aliased) << aliased.error().text();
  // The instance's document once, and the alias copy once as patched, not as first copied.
  const JsonDocument& copy = documents.read(aliased->version_json_path);
  // Two parses: the instance's document, and the alias copy read once after it was patched.
  EXPECT_EQ(json_document_parses() - parses, 2u);
  ASSERT_TRUE(copy);
  // Comparing with the file on disk shows the cached copy matches the bytes that were written.
  auto on_disk = core::json::parse(fakes::read_file(aliased->version_json_path));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(*copy, on_disk->to_nlohmann());
  // The alias name is the id's slug plus a hash; it is the same value the alias-name test pins for
  // this folder and id.
  EXPECT_EQ(aliased->version_name, "1.20.1-forge-47.2.0-700de29d");
  EXPECT_EQ(aliased->game_root, roots / "1.20.1-forge-47.2.0-700de29d");
  EXPECT_EQ(aliased->version_json_path, aliased->game_root / "1.20.1-forge-47.2.0-700de29d.json");
  EXPECT_EQ(aliased->loader, Loader::Forge);
  EXPECT_EQ(aliased->loader_version, "47.2.0");
  EXPECT_EQ(aliased->game_version, "1.20.1");

  // A later launch finds the copy patched already: it is read once, and not rewritten.
  JsonDocuments later;
  parses = json_document_parses();
  // The copy's write time is recorded so the second run can be shown to leave the file untouched.
  const auto copied_at = fs::last_write_time(aliased->version_json_path);
  auto again = resolve_local_launch_config({inst, "整合包A", std::nullopt, roots}, log, later);
  ASSERT_TRUE(again) << again.error().text();
  ASSERT_TRUE(later.read(again->version_json_path));
  // Still two parses with a fresh cache (the instance document and the already patched copy), and
  // the unchanged write time shows nothing was rewritten.
  EXPECT_EQ(json_document_parses() - parses, 2u);
  EXPECT_EQ(fs::last_write_time(again->version_json_path), copied_at);
}

// A Prism instance: its component list is parsed once, and so is the version document it finds
// in place; a document it writes is kept as written, not read back.
TEST(ResolveLocalLaunchConfig, APrismInstanceParsesEachFileOnce) {
  // The component list names only the game version; the cases that start with a document place it
  // at minecraft/1.20.1.json.
  const std::string pack = R"({"components":[{"uid":"net.minecraft","version":"1.20.1"}]})";
  // An installer document with a main class, unlike the stale generated one below, which has only
  // an id.
  const std::string installer = R"({"id":"1.20.1","mainClass":"net.fabricmc.loader.Main"})";
  struct Case {
    const char* name;
    std::string document;  // the version document already there, "" for none
    std::size_t parses;
  } cases[] = {
      {"first launch: the document is written", "", 1},
      {"an installer's document is kept", installer, 2},
      {"a stale generated document is rewritten", R"({"id":"1.20.1"})", 2},
  };
  // One parse when no document exists: the component list is parsed, and the written document is
  // cached as written. Two otherwise: the list plus the existing document, whether it is kept or
  // rewritten.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir tmp;
    const fs::path prism = tmp / "PrismLauncher";
    const fs::path instance = prism / "instances" / "Pack";
    write_file(instance / "mmc-pack.json", pack);
    if (!c.document.empty()) write_file(instance / "minecraft" / "1.20.1.json", c.document);
    JsonDocuments documents;
    const std::size_t parses = json_document_parses();
    // The first argument is the game folder inside the instance; PrismInstanceFolders gives the
    // launcher folder and the instance folder.
    auto config = resolve_local_launch_config(
        {instance / "minecraft", "Pack", PrismInstanceFolders{prism, instance}, tmp / "roots"}, [](std::string_view) {},
        documents);
    ASSERT_TRUE(config) << config.error().text();
    const JsonDocument& doc = documents.read(config->version_json_path);
    EXPECT_EQ(json_document_parses() - parses, c.parses);
    ASSERT_TRUE(doc);
    auto on_disk = core::json::parse(fakes::read_file(config->version_json_path));
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(*doc, on_disk->to_nlohmann());
  }
}

// Every failing layout must leave the roots folder absent, so each failure comes before any alias
// is prepared. The unparsable and numeric cases fail at the root search with the shared not-found
// text; a parsable document that names no known loader fails at detection.
TEST(ResolveLocalLaunchConfig, BadDocumentsChangeNothingOutsideTheInstance) {
  ScopedTempDir tmp;
  const fs::path roots = tmp / "roots";
  const platform::LogSink log = [](std::string_view) {};
  struct Case {
    const char* name;
    Layout layout;
    std::string error;
  } cases[] = {
      {"no document", {{"mods/x.jar", "j"}}, "未找到可启动的实例根目录（缺少可识别的 Minecraft/Forge 版本 JSON）"},
      {"unparsable document", {{"v.json", "{"}}, "未找到可启动的实例根目录（缺少可识别的 Minecraft/Forge 版本 JSON）"},
      {"numeric mainClass", {{"v.json", kNumericMain}}, "未找到可启动的实例根目录（缺少可识别的 Minecraft/Forge 版本 JSON）"},
      {"not a recognised version", {{"v.json", R"({"id":"custom","mainClass":"a.B"})"}},
       "当前实例不是可识别的 Vanilla/NeoForge 版本，暂不支持启动"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its name as its own folder under one shared temp dir, while roots is shared
    // by all cases.
    const fs::path inst = tmp / c.name;
    fs::create_directories(inst);
    build(inst, c.layout);
    auto result = resolve_local_launch_config({inst, c.name, std::nullopt, roots}, log);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), c.error);
    EXPECT_FALSE(fs::exists(roots));
  }
}

}  // namespace
}  // namespace vornic::launch
