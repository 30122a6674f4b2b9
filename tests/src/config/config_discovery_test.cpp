/*
 * Tests how ConfigStore::load discovers instances. Configured groups, loose folders that become
 * "local:" groups, lone instance folders, and the pcl2 and prism folders are merged into one list
 * with ids, states and version texts, with pcl2 favourites first. Other tests cover the helpers
 * the load relies on: where the other launchers are looked for, how a prism instance's folder is
 * resolved, how version texts are derived, which settings cards count as favourites, and how local
 * group folders are listed. Each test builds its own LauncherSandbox and writes its config with
 * config_text.
 */
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "src/config/config_store.h"
#include "src/config/instance_dirs.h"
#include "src/config/local_modpack_folders.h"
#include "src/config/modpack_folder_metadata.h"
#include "src/config/other_launchers.h"
#include "src/other_launchers/pcl2/pcl2_favorites.h"
#include "src/other_launchers/pcl2/pcl2_versions.h"
#include "src/other_launchers/prism/prism_instance.h"
#include "tests/src/config/config_test_env.h"
#include "tests/fakes/fixtures.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using vornic::fakes::config_text;
using vornic::fakes::LauncherSandbox;

using vornic::fakes::fixture_path;
using vornic::fakes::read_fixture;

// Copies the two files a prism instance is read from, taken from the named real fixture, into the
// folder to.
void copy_prism_fixture(const std::string& name, const fs::path& to) {
  for (const char* file : {"instance.cfg", "mmc-pack.json"}) {
    LauncherSandbox::write(to / file, read_fixture("real/prism/" + name + "/" + file));
  }
}

// A launcher group, a loose folder with two instances, a lone instance, PCL2 versions with
// favourites and Prism instances from real files.
void build_tree(const LauncherSandbox& s) {
  fs::path pcl = s.base() / "pcl2" / ".minecraft";
  fs::path prism = s.base() / "prism" / "instances";
  // The pcl2 root is written with a space on each side. The pcl2 versions are still found, so the
  // setting is trimmed before use.
  LauncherSandbox::write(s.config_file(),
                         config_text("[]", R"([{"id":42,"name":"Pack One","icon":"i"}])",
                                     R"(,"selected_modpack_id":"")",
                                     R"("pcl2_root_dir":" )" + (s.base() / "pcl2").string() +
                                         R"( ","prism_root_dir":")" + (s.base() / "prism").string() + R"(",)"));
  LauncherSandbox::make_complete_instance(s.store() / "Pack One" / "Alpha");
  // Alpha is complete and Beta is not, so Beta ends in the Error state with the last_error checked
  // below.
  LauncherSandbox::make_incomplete_instance(s.store() / "Pack One" / "Beta");
  LauncherSandbox::make_complete_instance(s.store() / "Loose" / "Gamma");
  // Delta and Solo hold only a mods file; both are listed, but in the Error state. Solo lies
  // straight in the store and is filed under the configured group 42.
  LauncherSandbox::write(s.store() / "Loose" / "Delta" / "mods" / "a.txt", "x");
  LauncherSandbox::write(s.store() / "Solo" / "mods" / "a.txt", "x");
  // The document has an id and a mainClass, so the id becomes the version and its leading 1.20.1
  // becomes the game version.
  LauncherSandbox::write(pcl / "versions" / "1.20.1-Forge" / "1.20.1-Forge.json",
                         R"({"id":"1.20.1-Forge_47.2.0","mainClass":"cpw.mods.Main"})");
  LauncherSandbox::write(pcl / "versions" / "1.20.1-Forge" / "1.20.1-Forge.jar", "x");
  // Modded has no document at all and is still listed, with its folder name as the version.
  // NoMain's document lacks mainClass, and NoMain is not listed.
  fs::create_directories(pcl / "versions" / "Modded" / "PCL");
  LauncherSandbox::write(pcl / "versions" / "NoMain" / "NoMain.json", R"({"id":"NoMain"})");
  LauncherSandbox::write(pcl / "versions" / "NoMain" / "NoMain.jar", "x");
  // PCL2 writes its settings with CRLF line ends.
  LauncherSandbox::write(pcl / "PCL.ini",
                         "VersionCache:1\r\nCardCount:2\r\nCardKey1:-1\r\nCardValue1:Modded:Gamma:\r\n"
                         "CardKey2:2\r\nCardValue2:1.20.1-Forge:\r\n");
  copy_prism_fixture("better-than-updates", prism / "BTU");
  copy_prism_fixture("stuffycraft-superex-1.20.1", prism / "StuffyCraft");
  // The folder whose name starts with a dot and the empty folder are not listed as prism
  // instances.
  copy_prism_fixture("stuffycraft-superex-1.20.1", prism / ".hidden");
  fs::create_directories(prism / "empty");
}

struct Expected {
  std::uint32_t id;
  std::string_view instance_name;
  std::string_view name;
  std::string_view modpack_id;
  std::string_view version;
  std::string_view game_version;
  InstallState state;
};

TEST(InstanceDiscovery, MergesEveryLauncherAndPutsFavouritesFirst) {
  LauncherSandbox sandbox;
  // Logging goes to stderr, so the sorting lines can be captured and checked below.
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  build_tree(sandbox);
  ::testing::internal::CaptureStderr();
  auto config = store.load();
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(config.has_value()) << config.error();

  // Ids follow the scan order: Pack One's Alpha and Beta, pcl2's 1.20.1-Forge and Modded, prism's
  // BTU and StuffyCraft, Loose's Delta and Gamma, then Solo. The favourites then move to the front
  // in card order, Modded before Gamma, and the rest keep rising ids.
  const Expected expected[] = {
      {4, "Modded", "PCL2", "pcl2", "Modded", "未知", InstallState::Installed},
      {8, "Gamma", "Loose", "local:Loose", "v0.0.1", "未提供", InstallState::Installed},
      {1, "Alpha", "Pack One", "42", "v0.0.1", "未提供", InstallState::Installed},
      {2, "Beta", "Pack One", "42", "v0.0.1", "未提供", InstallState::Error},
      {3, "1.20.1-Forge", "PCL2", "pcl2", "1.20.1-Forge_47.2.0", "1.20.1", InstallState::Installed},
      {5, "BTU", "Prism", "prism", "b1.7.3 (Fabric 0.14.14)", "b1.7.3", InstallState::Installed},
      {6, "StuffyCraft", "Prism", "prism", "1.20.1 (Forge 47.2.32)", "1.20.1", InstallState::Installed},
      {7, "Delta", "Loose", "local:Loose", "v0.0.1", "未提供", InstallState::Error},
      {9, "Solo", "Pack One", "42", "v0.0.1", "未提供", InstallState::Error},
  };
  ASSERT_EQ(config->instances.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Instance& got = config->instances[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(std::string(want.instance_name));
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.instance_name, want.instance_name);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.modpack_id, want.modpack_id);
    EXPECT_EQ(got.version, want.version);
    EXPECT_EQ(got.game_version, want.game_version);
    EXPECT_EQ(got.install_state, want.state);
  }
  // instances[3] is Beta, the incomplete instance.
  EXPECT_EQ(config->instances[3].last_error, "缺少 libraries 中的 JAR 文件，下载可能中断");
  EXPECT_FALSE(config->instances[4].target_version.has_value());  // other launchers' records
  // Alpha, from a configured group, carries the target version v0.0.1.
  EXPECT_EQ(config->instances[2].target_version, "v0.0.1");

  std::vector<std::string> groups;
  for (const Modpack& m : config->modpacks) groups.push_back(m.id + "|" + m.name + "|" + m.icon);
  // The configured group comes first, then pcl2 and prism with their compat icons, then the loose
  // folder's local group with no icon.
  EXPECT_EQ(groups, (std::vector<std::string>{"42|Pack One|i", "pcl2|PCL2|compat:pcl2", "prism|Prism|compat:prism",
                                               "local:Loose|Loose|"}));
  // The empty selected_modpack_id in the config is filled with 42.
  EXPECT_EQ(config->selected_modpack_id, "42");
  EXPECT_EQ(config->selected_instance_id, 8u);  // Modded has no game content; Gamma does
  // The log reports 2 favourite names matched among 9 instances and lists the first five names
  // after sorting.
  EXPECT_NE(log.find("[CONFIG] PCL 收藏排序: 2 个收藏名匹配到 2 个当前实例（共 9 个实例）"), std::string::npos) << log;
  EXPECT_NE(log.find("[CONFIG] 排序后前 5 个实例: [\"Modded\", \"Gamma\", \"Alpha\", \"Beta\", \"1.20.1-Forge\"]"),
            std::string::npos)
      << log;
  // The load writes a metadata file into the loose folder.
  EXPECT_TRUE(fs::exists(modpack_metadata_path(sandbox.store() / "Loose")));

  // A second load, which now finds that metadata, yields the same nine instances and four groups,
  // with nothing duplicated.
  auto again = store.load();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->instances.size(), std::size(expected));
  EXPECT_EQ(again->modpacks.size(), 4u);
}

TEST(InstanceDiscovery, NothingIsScannedWithoutTheStore) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  build_tree(sandbox);
  // The pcl2 and prism folders are left as built, yet nothing at all is listed once the store
  // folder is gone.
  fs::remove_all(sandbox.store());
  auto config = store.load();
  ASSERT_TRUE(config.has_value());
  EXPECT_TRUE(config->instances.empty());
}

TEST(InstanceDiscovery, PrismInstanceBesideALocalOneOfTheSameName) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  LauncherSandbox::write(sandbox.config_file(),
                         config_text(R"([{"id":7,"name":"x","version":"v","game_version":"g","instance_name":"Same","modpack_id":"g"}])",
                                     "[]", "", R"("prism_root_dir":")" + (sandbox.base() / "prism").string() + R"(",)"));
  fs::create_directories(sandbox.store());
  copy_prism_fixture("stuffycraft-superex-1.20.1", sandbox.base() / "prism" / "instances" / "Same");
  auto config = store.load();
  ASSERT_TRUE(config.has_value()) << config.error();
  // The configured instance and the prism one share the name Same, and both are kept. The prism
  // record comes second and takes id 8, after the configured 7.
  ASSERT_EQ(config->instances.size(), 2u);
  EXPECT_EQ(config->instances[1].modpack_id, "prism");
  EXPECT_EQ(config->instances[1].id, 8u);
}

// Prism's data folder and its Flatpak data folder, below the sandbox's home.
fs::path data_prism(const LauncherSandbox& s) { return s.home() / ".local/share/PrismLauncher"; }
fs::path flatpak_prism(const LauncherSandbox& s) {
  return s.home() / ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher";
}

// A non-blank setting is trimmed of ideographic, no-break, tab and plain spaces. The prism setting
// then stands alone and is returned even though no folder exists there. A blank setting falls back
// to the launcher's root for pcl2 and to the existing data folders for prism.
TEST(OtherLauncherPlaces, TheSettingsElseTheLaunchersRootAndPrismsDataFolders) {
  struct Case {
    const char* name;
    std::string pcl2, prism;  // the settings, "{base}" standing for the sandbox's folder
    bool data, flatpak;       // which of Prism's data folders exist
    std::string pcl2_root;    // "{root}": the launcher's root
    std::vector<std::string> prism_roots;  // "{data}", "{flatpak}", or a path
  } cases[] = {
      {"nothing set, no Prism", "", "", false, false, "{root}", {}},
      {"nothing set, Prism's data folder", "", "", true, false, "{root}", {"{data}"}},
      {"nothing set, Prism as a Flatpak", "", "", false, true, "{root}", {"{flatpak}"}},
      {"nothing set, both: the data folder first", "", "", true, true, "{root}", {"{data}", "{flatpak}"}},
      {"settings with ideographic and no-break spaces: the Prism setting alone, unchecked",
       "\u3000{base}/pcl2\u00a0", " \t{base}/prism\u3000", true, true, "{base}/pcl2", {"{base}/prism"}},
      {"blank settings", "\u3000 ", "\u00a0", true, false, "{root}", {"{data}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherSandbox sandbox;
    if (c.data) fs::create_directories(data_prism(sandbox));
    if (c.flatpak) fs::create_directories(flatpak_prism(sandbox));
    // Replaces the first occurrence of each marker with the matching sandbox path.
    auto expand = [&](std::string text) {
      for (auto [name, value] : {std::pair<std::string, fs::path>{"{base}", sandbox.base()},
                                 {"{root}", sandbox.root()},
                                 {"{data}", data_prism(sandbox)},
                                 {"{flatpak}", flatpak_prism(sandbox)}}) {
        if (auto at = text.find(name); at != std::string::npos) text.replace(at, name.size(), value.string());
      }
      return text;
    };
    // The default config is rooted in the sandbox, which makes "{root}" the folder pcl2 falls back
    // to.
    AppConfig config = default_app_config(launcher_paths_under(sandbox.root()));
    config.launcher.pcl2_root_dir = expand(c.pcl2);
    config.launcher.prism_root_dir = expand(c.prism);
    const OtherLauncherPlaces places = other_launcher_places(config);
    EXPECT_EQ(places.pcl2_root, fs::path(expand(c.pcl2_root)));
    std::vector<fs::path> roots;
    for (const std::string& r : c.prism_roots) roots.emplace_back(expand(r));
    EXPECT_EQ(places.prism_roots, roots);
  }
}

// Without a Prism setting the instances of Prism's data folder and of its Flatpak data folder are
// listed, in that order; a name both hold is listed once, and its folder is the data folder's.
TEST(InstanceDiscovery, PrismInstancesOfTheDataAndTheFlatpakFolderANameOnce) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root()};
  LauncherSandbox::write(sandbox.config_file(), config_text());
  fs::create_directories(sandbox.store());
  // Both folders hold an instance named Both, from different fixtures. The listed version comes
  // from the data folder's copy, so that one wins.
  copy_prism_fixture("better-than-updates", data_prism(sandbox) / "instances" / "Both");
  copy_prism_fixture("stuffycraft-superex-1.20.1", flatpak_prism(sandbox) / "instances" / "Both");
  copy_prism_fixture("stuffycraft-superex-1.20.1", flatpak_prism(sandbox) / "instances" / "Flatpak Only");
  auto config = store.load();
  ASSERT_TRUE(config.has_value()) << config.error();
  std::vector<std::string> listed;
  for (const Instance& i : config->instances) listed.push_back(i.instance_name + "|" + i.modpack_id + "|" + i.version);
  EXPECT_EQ(listed, (std::vector<std::string>{"Both|prism|b1.7.3 (Fabric 0.14.14)",
                                               "Flatpak Only|prism|1.20.1 (Forge 47.2.32)"}));
  const struct {
    const char* name;
    fs::path folder;  // the instance folder its game folder lies in
  } resolved[] = {
      {"Both", data_prism(sandbox) / "instances" / "Both"},
      {"Flatpak Only", flatpak_prism(sandbox) / "instances" / "Flatpak Only"},
  };
  for (const auto& r : resolved) {
    SCOPED_TRACE(r.name);
    auto instance = std::find_if(config->instances.begin(), config->instances.end(),
                                 [&](const Instance& i) { return i.instance_name == r.name; });
    ASSERT_NE(instance, config->instances.end());
    auto place = locate_prism_instance(*config, *instance);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->folder, r.folder);
    // The place's root lies two levels above the instance folder, above instances.
    EXPECT_EQ(place->root, r.folder.parent_path().parent_path());
    auto dir = resolve_instance_dir(store, instance->id);
    ASSERT_TRUE(dir.has_value()) << dir.error();
    // The fixtures hold no game subfolder, so the resolved directory is the instance folder's
    // minecraft child.
    EXPECT_EQ(*dir, r.folder / "minecraft");
  }
}

// The link group's folder "_manual" holds link installs, finished or failed (a failed one leaves
// its folder empty): the scan lists its instances under the group "local:_manual" and never the
// folder itself as an instance, whatever it holds and whether or not groups are configured.
TEST(InstanceDiscovery, TheLinkGroupFolderIsNeverAnInstance) {
  struct Case {
    const char* name;
    const char* groups;  // the configured groups, as JSON
    void (*make)(const fs::path& manual);
    std::vector<std::string> instances;  // "folder|group id" of every record after the load
  } cases[] = {
      {"a failed link install", R"([{"id":"g","name":"Pack","icon":""}])",
       [](const fs::path& manual) { fs::create_directories(manual / "Linked"); }, {}},
      {"a failed link install, no group", "[]",
       [](const fs::path& manual) { fs::create_directories(manual / "Linked"); }, {}},
      // Its folder's name is one of the markers of game content.
      {"a failed link install named config, no group", "[]",
       [](const fs::path& manual) { fs::create_directories(manual / "config"); }, {}},
      {"a finished and a failed link install", R"([{"id":"g","name":"Pack","icon":""}])",
       [](const fs::path& manual) {
         LauncherSandbox::make_complete_instance(manual / "Done");
         fs::create_directories(manual / "Linked");
       },
       {"Done|local:_manual"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherSandbox sandbox;
    ConfigStore store{sandbox.root()};
    LauncherSandbox::write(sandbox.config_file(), config_text("[]", c.groups));
    c.make(sandbox.store() / "_manual");
    // The store is loaded twice, so anything the first load writes under the store cannot turn the
    // folder into an instance on the second.
    for (int load = 0; load < 2; ++load) {
      auto config = store.load();
      ASSERT_TRUE(config.has_value()) << config.error();
      std::vector<std::string> found;
      for (const Instance& i : config->instances) found.push_back(i.instance_name + "|" + i.modpack_id);
      EXPECT_EQ(found, c.instances);
      const bool has_link_group = std::any_of(config->modpacks.begin(), config->modpacks.end(),
                                              [](const Modpack& g) { return g.id == "local:_manual"; });
      // The link group is listed exactly when one of its installs is listed.
      EXPECT_EQ(has_link_group, !c.instances.empty());
    }
  }
}

// A prism-group instance is sought in the prism data folder once that folder exists. It resolves
// to the minecraft child by default, or to .minecraft when that folder is present.
TEST(PrismLocation, DefaultRootAndGameFolder) {
  LauncherSandbox sandbox;
  AppConfig config = default_app_config();
  Instance inst;
  inst.instance_name = "Pack";
  inst.modpack_id = "prism";
  // No Prism folder at all: located like any other group's instance, under ".modpacks".
  EXPECT_EQ(locate_instance_dir(sandbox.store(), config, inst), sandbox.store() / "prism" / "Pack");

  fs::path instances = sandbox.home() / ".local/share/PrismLauncher/instances";
  fs::create_directories(instances / "Pack");
  EXPECT_EQ(locate_instance_dir(sandbox.store(), config, inst), instances / "Pack" / "minecraft");
  fs::create_directories(instances / "Pack" / ".minecraft");
  EXPECT_EQ(locate_instance_dir(sandbox.store(), config, inst), instances / "Pack" / ".minecraft");
}

// The version is the document's id when it has one, else the folder name. The game version is the
// id's leading version when the id starts with a digit. When a document exists without such an id,
// it is the whole folder name. With no document, it is the folder name's leading version, or 未知
// for a name like Modded.
TEST(Pcl2VersionTexts, FromDocumentIdOrFolderName) {
  LauncherSandbox sandbox;
  struct Case {
    std::string_view name;
    std::string_view folder;
    std::string_view document;  // empty: none
    std::string_view version;
    std::string_view game_version;
  } cases[] = {
      {"forge id", "1.20.1-Forge", R"({"id":"1.20.1-Forge_47.2.0"})", "1.20.1-Forge_47.2.0", "1.20.1"},
      {"plain id", "x", R"({"id":"1.20.1"})", "1.20.1", "1.20.1"},
      {"id not starting with a digit", "Folder", R"({"id":"Fabric-1.20"})", "Fabric-1.20", "Folder"},
      {"no id", "1.19-Pack", R"({"mainClass":"m"})", "1.19-Pack", "1.19-Pack"},
      {"no document, digit name", "1.18.2-Forge", "", "1.18.2-Forge", "1.18.2"},
      {"no document, other name", "Modded", "", "Modded", "未知"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = sandbox.base() / "v" / c.folder;
    fs::create_directories(dir);
    if (!c.document.empty()) LauncherSandbox::write(dir / (std::string(c.folder) + ".json"), c.document);
    Pcl2VersionTexts texts = pcl2_version_texts(dir, c.folder);
    EXPECT_EQ(texts.version, c.version);
    EXPECT_EQ(texts.game_version, c.game_version);
  }
}

// Game and loader join as "game (loader)", and a missing or empty game version becomes 未知. With
// neither a game version nor a loader, the display name is used as the version.
TEST(PrismVersionTexts, FromComponents) {
  struct Case {
    std::string_view name;
    PrismComponents components;
    std::string_view version;
    std::string_view game_version;
  } cases[] = {
      {"game and loader", {"1.20.1", "Fabric 0.15.7"}, "1.20.1 (Fabric 0.15.7)", "1.20.1"},
      {"loader only", {std::nullopt, "Fabric 0.15.7"}, "未知 (Fabric 0.15.7)", "未知"},
      {"nothing", {}, "Display", "未知"},
      {"game only", {"1.12.2", std::nullopt}, "1.12.2", "1.12.2"},
      {"empty game version", {"", std::nullopt}, "Display", "未知"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrismVersionTexts texts = prism_version_texts(c.components, "Display");
    EXPECT_EQ(texts.version, c.version);
    EXPECT_EQ(texts.game_version, c.game_version);
  }
}

// For each real fixture, the display name comes from instance.cfg and the game version and loader
// come from mmc-pack.json.
TEST(PrismInstance, ReadsRealFiles) {
  EXPECT_EQ(read_prism_display_name(fixture_path("real/prism/better-than-updates/instance.cfg")), "Better Than Updates");
  EXPECT_EQ(read_prism_display_name(fixture_path("real/prism/stuffycraft-superex-1.20.1/instance.cfg")),
            "StuffyCraft-SuperEX-1.20.1");
  PrismComponents c = read_prism_components(fixture_path("real/prism/stuffycraft-superex-1.20.1/mmc-pack.json"));
  EXPECT_EQ(c.game_version, "1.20.1");
  EXPECT_EQ(c.loader, "Forge 47.2.32");
}

// Only a card whose key is -1 counts. Its value splits on colons, the empty piece after the last
// colon is dropped, and blanks around keys and pieces are trimmed. A value with no matching key,
// like CardValue2 in the first case, is ignored, and a file that is not UTF-8 yields no names.
TEST(Pcl2Favorites, OnlyCardsMarkedMinusOne) {
  LauncherSandbox sandbox;
  struct Case {
    std::string_view name;
    std::string_view ini;
    std::set<std::string> expected;
  } cases[] = {
      {"marked card", "CardKey1:-1\nCardValue1:A:B:\nCardValue2:C\n", {"A", "B"}},
      {"unmarked card", "CardKey1:0\nCardValue1:A:B:\n", {}},
      {"blanks around pieces", " CardKey3 : -1 \r\nCardValue3: Pack A : Pack B \r\n", {"Pack A", "Pack B"}},
      {"not UTF-8", "CardKey1:-1\nCardValue1:\xFF\xFE\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppConfig config = default_app_config(launcher_paths_under(sandbox.root()));
    LauncherSandbox::write(sandbox.root() / ".minecraft" / "PCL.ini", c.ini);
    // pcl2 falls back to the sandbox root, so its settings file is the PCL.ini just written under
    // .minecraft.
    EXPECT_EQ(read_pcl_favorites(other_launcher_places(config).pcl2_settings_file(), {}), c.expected);
  }
  for (const char* real : {"gtnh-privateserver", "huangminzhe-minecraft"}) {
    SCOPED_TRACE(real);
    LauncherSandbox::write(sandbox.root() / ".minecraft" / "PCL.ini", read_fixture("real/pcl2/" + std::string(real) + "/PCL.ini"));
    const AppConfig config = default_app_config(launcher_paths_under(sandbox.root()));
    EXPECT_TRUE(read_pcl_favorites(other_launcher_places(config).pcl2_settings_file(), {}).empty());  // their cards are not favourites
  }
}

// Folders holding a complete instance become local groups sorted by name ignoring case, with A
// before a. LOGS and a folder holding only a readme are not listed. meta has no instance, but its
// metadata gives the id 7, and the blank name "  " gives way to the folder name.
TEST(LocalModpackFolders, SortedByNameIgnoringCase) {
  LauncherSandbox sandbox;
  fs::path store = sandbox.store();
  LauncherSandbox::make_complete_instance(store / "b" / "i1");
  LauncherSandbox::make_complete_instance(store / "A" / "i2");
  LauncherSandbox::make_complete_instance(store / "a" / "i3");
  LauncherSandbox::make_complete_instance(store / "LOGS" / "i4");
  LauncherSandbox::write(store / "nothing" / "readme.txt", "x");
  ASSERT_TRUE(write_modpack_folder_metadata(store / "meta", "7", "  ", "").has_value());
  std::vector<std::string> names;
  for (const LocalModpackFolder& f : list_local_modpack_folders(store, {}, {})) {
    names.push_back(f.modpack.id + "|" + f.modpack.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"local:A|A", "local:a|a", "local:b|b", "7|meta"}));
}

}  // namespace
}  // namespace quenvar
