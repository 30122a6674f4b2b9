// The argument lists of real version documents, built as a launch on this host builds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fakes/fixtures.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-launch/launch/launch_arguments.h"
#include "vornic-launch/launch/launch_rules.h"
#include "vornic-loaders/vanilla/vanilla.h"
#include "vornic-loaders/vanilla/version_document.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using loaders::Loader;
using nlohmann::ordered_json;

// Resolves a path under the real/ fixtures, where the game and loader documents are kept.
fs::path real(const std::string& rel) { return vornic::fakes::fixture_path("real/" + rel); }

// Keeps empty pieces: "a::b" gives {"a", "", "b"} and "" gives {""}, so even an empty classpath
// yields one entry.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // end is set in the loop condition; after each piece, start moves one past the separator.
  for (std::size_t end; (end = s.find(sep, start)) != std::string::npos; start = end + 1) out.push_back(s.substr(start, end - start));
  out.push_back(s.substr(start));
  return out;
}

// For each real document, the classpath after -cp must hold exactly the counted library entries,
// all under the game root's libraries folder. No entry may contain a listed fragment. The version
// JAR comes last, except for NeoForge where it must be absent. No argument may keep a ${...}
// placeholder.
TEST(RealDocumentArguments, ClasspathHoldsExactlyTheLinuxLibraries) {
  // Host built for an x86_64 machine; its os_name also picks which libraries the game document
  // excludes below.
  const platform::HostPlatform host = platform::host_platform_for_machine("x86_64");
  struct Case {
    const char* name;
    std::string game_doc;    // the game's own document
    std::string loader_doc;  // folded on with the installer-document overlay; empty for vanilla
    Loader loader;
    std::size_t library_entries;    // classpath entries from libraries (counted from the documents)
    std::vector<std::string> must;  // library paths that must be there
    std::vector<std::string> never;  // fragments no entry may hold
    std::string main_class;
  } cases[] = {
      {"1.7.10", "versions/1.7.10.json", "", Loader::Vanilla, 29,
       {"org/lwjgl/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar"}, {"natives-", "twitch-platform"},
       "net.minecraft.client.main.Main"},
      {"1.12.2", "versions/1.12.2.json", "", Loader::Vanilla, 31,
       {"org/lwjgl/lwjgl/lwjgl/2.9.4-nightly-20150209/lwjgl-2.9.4-nightly-20150209.jar"},
       {"2.9.2-nightly-20140822", "java-objc-bridge", "natives-"}, "net.minecraft.client.main.Main"},
      {"1.20.1", "versions/1.20.1.json", "", Loader::Vanilla, 45, {"com/mojang/logging/1.1.1/logging-1.1.1.jar"},
       {"java-objc-bridge", "natives-"}, "net.minecraft.client.main.Main"},
      {"1.21.1", "versions/1.21.1.json", "", Loader::Vanilla, 48, {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"},
       {"java-objc-bridge", "natives-"}, "net.minecraft.client.main.Main"},
      {"Fabric", "versions/1.20.1.json", "loaders/fabric-0.14.21-1.20.1.json", Loader::Fabric, 56,
       {"net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar"}, {"java-objc-bridge", "natives-"},
       "net.fabricmc.loader.impl.launch.knot.KnotClient"},
      {"NeoForge", "versions/1.21.1.json", "loaders/neoforge-21.1.255-version.json", Loader::NeoForge, 84,
       {"net/neoforged/fancymodloader/loader/4.0.45/loader-4.0.45.jar"}, {"java-objc-bridge", "natives-"},
       "cpw.mods.bootstraplauncher.BootstrapLauncher"},
      {"Forge", "versions/1.20.1.json", "loaders/forge-1.20.1-47.2.0-version.json", Loader::Forge, 74,
       {"net/minecraftforge/fmlloader/1.20.1-47.2.0/fmlloader-1.20.1-47.2.0.jar"}, {"java-objc-bridge", "natives-"},
       "cpw.mods.bootstraplauncher.BootstrapLauncher"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir tmp;
    const std::string game_text = fakes::read_file(real(c.game_doc));
    // The game document gives the metadata for the base version, and its id field gives the game
    // version.
    auto meta = loaders::vanilla::parse_version_document(game_text);
    ASSERT_TRUE(meta) << meta.error().message;
    const ordered_json game_json = ordered_json::parse(game_text);
    const std::string game_version = game_json["id"].get<std::string>();

    LocalLaunchConfig config;
    config.version_name = c.name;
    config.game_root = tmp.path();
    config.version_json_path = tmp / (std::string(c.name) + ".json");
    config.game_version = game_version;
    config.loader = c.loader;
    // The base version is always built as vanilla; for loader cases, the loader's libraries and
    // main class are added by the overlay below.
    loaders::VersionDescriptor descriptor{c.name, "", game_version, tmp.path(), {}, Loader::Vanilla};
    auto version = loaders::vanilla::build_vanilla_version_without_assets(descriptor, *meta, host);
    ASSERT_TRUE(version);
    if (!c.loader_doc.empty()) {
      // The loader document goes to the config's version_json_path before apply_forge_overlay is
      // handed that config. The .invalid domain is reserved, so no address built from it can
      // resolve.
      fs::copy_file(real(c.loader_doc), config.version_json_path);
      ASSERT_TRUE(apply_forge_overlay(*version, config, host, "https://libraries.invalid"));
    }
    // The version JAR at the exact path that the classpath assertions compare against.
    fakes::write_file(tmp / (std::string(c.name) + ".jar"), "jar");

    const LaunchProfile profile{"Steve", "uuid", std::nullopt};
    LaunchArgumentInputs in{*version, config, profile, "offline", tmp / "roots", {}, host};
    // Libraries the game document marks as not for this host's OS are left out, as a launch on
    // this host does.
    in.excluded_libraries = libraries_not_for_host(game_json, host.os_name);
    const std::vector<std::string> args = build_launch_arguments(in);

    auto cp_flag = std::find(args.begin(), args.end(), "-cp");
    ASSERT_NE(cp_flag, args.end());
    ASSERT_NE(cp_flag + 1, args.end());
    std::vector<std::string> entries = split(*(cp_flag + 1), ':');
    const std::string jar = (tmp / (std::string(c.name) + ".jar")).string();
    // Other loaders end the classpath with the version JAR, which is popped so that only library
    // entries are counted below.
    if (c.loader == Loader::NeoForge) {
      EXPECT_EQ(std::count(entries.begin(), entries.end(), jar), 0);
    } else {
      ASSERT_FALSE(entries.empty());
      EXPECT_EQ(entries.back(), jar) << "the version JAR comes last";
      entries.pop_back();
    }
    EXPECT_EQ(entries.size(), c.library_entries);
    for (const std::string& path : c.must) {
      EXPECT_NE(std::find(entries.begin(), entries.end(), (tmp / "libraries" / path).string()), entries.end()) << path;
    }
    for (const std::string& entry : entries) {
      // Every library entry must lie under the game root's libraries folder; no absolute or
      // external path may slip in.
      EXPECT_TRUE(entry.starts_with((tmp / "libraries").string())) << entry;
      for (const std::string& fragment : c.never) EXPECT_EQ(entry.find(fragment), std::string::npos) << entry;
    }
    EXPECT_NE(std::find(args.begin(), args.end(), c.main_class), args.end());
    for (const std::string& arg : args) {
      // A leftover "${" means a template variable in the documents' arguments went unfilled.
      EXPECT_EQ(arg.find("${"), std::string::npos) << "unfilled placeholder: " << arg;
    }
  }
}

}  // namespace
}  // namespace vornic::launch
