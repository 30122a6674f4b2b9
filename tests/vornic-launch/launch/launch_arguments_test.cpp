/*
 * Tests how launch arguments are put together: placeholder substitution, rule checks against the
 * host OS name, reading argument lists from version documents, library paths derived from
 * coordinates, and the full argument build. The fixture holds a launch config, a version, a
 * profile, an account type and extra library roots. Tests change those fields, then call build()
 * or a narrower helper. All of them run against one x86_64 host. Later tests cover classpath
 * order, the choice of run directory, folding an installer document into the version, removing
 * older ASM folders, and the preview text, which must never show the access token.
 */
#include "vornic-launch/launch/launch_arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-launch/launch/launch_rules.h"
#include "vornic-loaders/launch_files.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;
using loaders::Loader;

using nlohmann::ordered_json;
using Args = std::vector<std::string>;

// Built once on the first call and shared by every test. Its OS name matches "linux" rules, so
// "osx" and "windows" rules never match here.
const platform::HostPlatform& linux_host() {
  static const platform::HostPlatform host = platform::host_platform_for_machine("x86_64");
  return host;
}

// Only ${name} with a known, non-empty, un-nested name is replaced; anything else is copied as
// written. For example, "${a}-${b" gives "A-${b": the second "${" has no closing brace, so the
// scan stops and the rest stays.
TEST(SubstitutePlaceholders, ScanRules) {
  const PlaceholderValues values = {{"a", "A"}, {"auth_player_name", "Steve"}, {"b", "B"}};
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"no placeholder", "--demo", "--demo"},
      {"whole argument", "${auth_player_name}", "Steve"},
      {"inside text", "x${a}y${b}z", "xAyBz"},
      {"unknown name stays as written", "${nosuchname}", "${nosuchname}"},
      {"no closing brace ends the scan", "${a}-${b", "A-${b"},
      {"no nesting", "${a${b}}", "${a${b}}"},
      {"empty name", "${}", "${}"},
      {"lone closing brace", "}${a}", "}A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case passes a one-item list and expects one item back, so substitution never splits or
    // drops an argument.
    EXPECT_EQ(substitute_placeholders({c.in}, values), Args{c.out});
  }
}

// Rules are taken in order and the last one that applies decides. A missing or non-list "rules"
// allows, an empty list denies, and a rule with "features" is passed over, so it leaves the entry
// denied. An "os" without a "name" applies on any OS. Example: allow, then disallow linux, ends
// disallowed on this host.
TEST(LaunchRules, OsNameDecides) {
  struct Case {
    const char* name;
    const char* entry;
    bool allowed;
  } cases[] = {
      {"no rules", R"({})", true},
      {"rules not a list", R"({"rules":{}})", true},
      {"empty rule list", R"({"rules":[]})", false},
      {"allow without os", R"({"rules":[{"action":"allow"}]})", true},
      {"allow only osx", R"({"rules":[{"action":"allow","os":{"name":"osx"}}]})", false},
      {"allow, then disallow osx", R"({"rules":[{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}]})", true},
      {"allow, then disallow linux", R"({"rules":[{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}]})",
       false},
      {"os without name applies", R"({"rules":[{"action":"allow","os":{"arch":"x86"}}]})", true},
      {"features rules are skipped", R"({"rules":[{"action":"allow","features":{"is_demo_user":true}}]})", false},
      {"windows is another OS here", R"({"rules":[{"action":"allow","os":{"name":"windows"}}]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(launch_rules_allow(ordered_json::parse(c.entry), linux_host().os_name), c.allowed);
  }
}

// An entry is a plain string or an object whose "value" is a string or a list. Non-string items
// (the 3 and the 7) are dropped, and an object without rules counts as allowed.
TEST(VersionJsonArguments, TakesTextsAndAllowedValues) {
  const auto doc = ordered_json::parse(R"({"arguments":{"game":[
      "--a", {"rules":[{"action":"allow","features":{"x":true}}],"value":"--skipped"},
      {"rules":[{"action":"allow","os":{"name":"linux"}}],"value":["-X1","-X2",3]},
      {"rules":[{"action":"allow","os":{"name":"osx"}}],"value":"--mac"},
      {"value":"--plain"}, 7]}})");
  // Trace: "--a" is kept and the feature-gated value is skipped. The linux list gives "-X1" and
  // "-X2" without the 3. The osx value is denied, "--plain" is kept and 7 is dropped.
  EXPECT_EQ(version_json_arguments(doc, "game", "linux"), (Args{"--a", "-X1", "-X2", "--plain"}));
  // A key that is not in "arguments" gives an empty list, not an error.
  EXPECT_TRUE(version_json_arguments(doc, "jvm", "linux").empty());
}

// Coordinates group:artifact:version[:classifier][@ext] become
// group-with-slashes/artifact/version/artifact-version[-classifier].ext. The URL is the entry's
// "url", or else the default base, joined with that path. Example: "a.b:c:1:" gives
// "a/b/c/1/c-1.jar". A downloads.artifact record replaces both path and URL, and a field it lacks
// becomes an empty string rather than the derived one.
TEST(LibraryArtifact, MavenCoordinates) {
  struct Case {
    const char* name;
    const char* entry;
    std::optional<std::string> path;
    std::string url;
  } cases[] = {
      {"classifier", R"({"name":"org.lwjgl:lwjgl:3.3.1:natives-linux"})",
       "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
       "https://lib.invalid/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"},
      {"extension", R"({"name":"de.oceanlabs.mcp:mcp_config:1.20.1@zip","url":"https://maven.invalid"})",
       "de/oceanlabs/mcp/mcp_config/1.20.1/mcp_config-1.20.1.zip",
       "https://maven.invalid/de/oceanlabs/mcp/mcp_config/1.20.1/mcp_config-1.20.1.zip"},
      {"empty classifier is none", R"({"name":"a.b:c:1:"})", "a/b/c/1/c-1.jar", "https://lib.invalid/a/b/c/1/c-1.jar"},
      {"parts past the classifier ignored", R"({"name":"a:b:1:cl:extra"})", "a/b/1/b-1-cl.jar",
       "https://lib.invalid/a/b/1/b-1-cl.jar"},
      {"two parts give nothing", R"({"name":"a:b"})", std::nullopt, ""},
      {"no name gives nothing", R"({"url":"https://x.invalid"})", std::nullopt, ""},
      {"artifact record wins", R"({"name":"a:b:1","downloads":{"artifact":{"path":"p/q.jar","url":"https://u.invalid/q","sha1":"s","size":3}}})",
       "p/q.jar", "https://u.invalid/q"},
      {"artifact without url keeps the library", R"({"name":"a:b:1","downloads":{"artifact":{"path":"p/q.jar","sha1":"s","size":3}}})",
       "p/q.jar", ""},
      {"artifact without path keeps the library", R"({"name":"a:b:1","downloads":{"artifact":{"url":"https://u.invalid/q"}}})",
       "", "https://u.invalid/q"},
      {"empty artifact keeps the library", R"({"name":"a:b:1","downloads":{"artifact":{}}})", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto artifact = loaders::library_artifact(ordered_json::parse(c.entry), "https://lib.invalid");
    // Whether a result exists must match whether a path is expected; fields are compared only when
    // both exist.
    ASSERT_EQ(artifact.has_value(), c.path.has_value());
    if (!artifact) continue;
    EXPECT_EQ(artifact->path, *c.path);
    EXPECT_EQ(artifact->url, c.url);
  }
}

// Each test gets its own temp folder. The game root is tmp_/game and the version document is at
// game/1.20.1.json. The main class is set because every built list ends the JVM part with it.
class LaunchArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.version_name = "1.20.1";
    config_.game_root = tmp_ / "game";
    config_.version_json_path = config_.game_root / "1.20.1.json";
    config_.game_version = "1.20.1";
    version_.main_class.main_class = "net.minecraft.client.main.Main";
  }
  LaunchArgumentInputs inputs() {
    // tmp_/"roots" is the folder that alias roots live in. external_ lists extra library roots,
    // searched after the game's own libraries folder.
    return LaunchArgumentInputs{version_, config_, profile_, account_type_, tmp_ / "roots", external_, linux_host()};
  }
  Args build() { return build_launch_arguments(inputs()); }
  // The classpath expected when a/a.jar is the only library and no version JAR exists on disk.
  std::string cp() const { return config_.game_root.string() + "/libraries/a/a.jar"; }

  ScopedTempDir tmp_;
  LocalLaunchConfig config_;
  loaders::Version version_;
  LaunchProfile profile_{"Steve", "uuid-1", std::nullopt};
  std::string account_type_ = "offline";
  std::vector<fs::path> external_;
};

// With no JVM list at all, seven defaults come before the main class: two memory flags, the
// library path, two launcher properties, "-cp" and the classpath. No game arguments follow because
// the game list is empty.
TEST_F(LaunchArgumentsTest, AbsentJvmListGivesTheSevenDefaults) {
  version_.libraries = {{"a:a:1", {}, "a/a.jar", {}, {}}};
  const std::string natives = config_.game_root.string() + "/natives";
  EXPECT_EQ(build(), (Args{"-Xms1024M", "-Xmx2048M", "-Djava.library.path=" + natives,
                           "-Dminecraft.launcher.brand=VornicLauncher", "-Dminecraft.launcher.version=1.0.0", "-cp",
                           cp(), "net.minecraft.client.main.Main"}));
}

// A present but empty JVM list takes another path. The three properties go in front in a different
// order, and since the list has no "-cp", the builder adds "-cp" and the classpath after it. An
// unknown placeholder in the game list stays as written.
TEST_F(LaunchArgumentsTest, EmptyJvmListGetsPropertiesInFrontAndClasspathAtTheEnd) {
  version_.libraries = {{"a:a:1", {}, "a/a.jar", {}, {}}};
  version_.arguments.jvm = Args{};
  version_.arguments.game = {"--username", "${auth_player_name}", "--x", "${nosuchname}"};
  const std::string natives = config_.game_root.string() + "/natives";
  EXPECT_EQ(build(), (Args{"-Dminecraft.launcher.version=1.0.0", "-Dminecraft.launcher.brand=VornicLauncher",
                           "-Djava.library.path=" + natives, "-cp", cp(), "net.minecraft.client.main.Main",
                           "--username", "Steve", "--x", "${nosuchname}"}));
}

// The token is used only when present, and "0" stands in when it is missing. user_type is "msa"
// only when the account type is exactly "official"; "Official" still gives "legacy". The other six
// placeholders have fixed values here, and ":" is the separator on this host.
TEST_F(LaunchArgumentsTest, AccountValues) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    std::string type;
    std::string token_value;
    std::string user_type;
  } cases[] = {
      {"offline", std::nullopt, "offline", "0", "legacy"},
      {"microsoft", "tok", "official", "tok", "msa"},
      {"token but another account type", "tok", "Official", "tok", "legacy"},
  };
  version_.arguments.game = {"${auth_access_token}", "${user_type}", "${auth_xuid}", "${clientid}",
                             "${user_properties}", "${version_type}", "${assets_index_name}", "${classpath_separator}"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile_.access_token = c.token;
    account_type_ = c.type;
    const Args args = build();
    // The game list holds exactly eight placeholders, so the last eight arguments are their
    // values, whatever JVM defaults come before.
    EXPECT_EQ(Args(args.end() - 8, args.end()),
              (Args{c.token_value, c.user_type, "0", "{client-id}", "{}", "release", "1.20.1", ":"}));
  }
}

// The classpath follows library order. Each path is looked up under the game's libraries folder,
// then under each external root. A path found nowhere still goes in under the game root ("gone").
// Left out are entries with no path, paths that climb out with "..", and names in
// excluded_libraries. The version JAR goes last, and only once it exists.
TEST_F(LaunchArgumentsTest, ClasspathOrderExternalRootsAndVersionJar) {
  external_ = {tmp_ / "prism" / "libraries"};
  write_file(config_.game_root / "libraries" / "own" / "own.jar", "o");
  write_file(tmp_ / "prism" / "libraries" / "prism" / "p.jar", "p");
  version_.libraries = {{"own", {}, "own/own.jar", {}, {}},
                        {"nopath", {}, {}, {}, {}},
                        {"prism", {}, "prism/p.jar", {}, {}},
                        {"missing", {}, "gone/g.jar", {}, {}},
                        {"unsafe", {}, "../../etc/x.jar", {}, {}},
                        {"osx-only", {}, "osx/o.jar", {}, {}}};
  const std::string own = (config_.game_root / "libraries/own/own.jar").string();
  const std::string prism = (tmp_ / "prism/libraries/prism/p.jar").string();
  const std::string gone = (config_.game_root / "libraries/gone/g.jar").string();
  const std::string jar = (config_.game_root / "1.20.1.jar").string();
  // Changing config_.loader afterwards still changes the result, so in sees config_ itself, not a
  // snapshot taken here.
  LaunchArgumentInputs in = inputs();
  in.excluded_libraries = {"osx-only"};
  EXPECT_EQ(launch_classpath(in), own + ":" + prism + ":" + gone) << "no version JAR on disk yet";
  write_file(jar, "j");
  EXPECT_EQ(launch_classpath(in), own + ":" + prism + ":" + gone + ":" + jar);
  config_.loader = Loader::NeoForge;
  // With the loader set to Loader::NeoForge, the version JAR is left off even though it is now on
  // disk.
  EXPECT_EQ(launch_classpath(in), own + ":" + prism + ":" + gone) << "NeoForge never gets the version JAR";
}

// The run directory is the game root, except when the root lies under the alias roots folder and
// has a "runtime" entry. In that case the entry's path is returned as is, not its link target.
TEST_F(LaunchArgumentsTest, RunDirectoryIsTheRuntimeLinkOfAnAliasRoot) {
  EXPECT_EQ(launch_run_directory(config_, tmp_ / "roots"), config_.game_root);
  config_.game_root = tmp_ / "roots" / "pack-1234abcd";
  EXPECT_EQ(launch_run_directory(config_, tmp_ / "roots"), config_.game_root) << "no runtime link";
  fs::create_directories(config_.game_root);
  fs::create_directory_symlink(tmp_ / "game", config_.game_root / "runtime");
  EXPECT_EQ(launch_run_directory(config_, tmp_ / "roots"), config_.game_root / "runtime");
}

// An explicit JVM list gets three properties in front, so args[3] is its first item. The ".." is
// folded textually into game/1.20.1.jar, so a linked library folder cannot redirect it.
TEST_F(LaunchArgumentsTest, ParentStepsInSubstitutedPathsAreResolvedBeforeLinks) {
  version_.arguments.jvm = Args{"-Dminecraft.client.jar=${library_directory}/../${version_name}.jar", "-cp", "x"};
  const Args args = build();
  EXPECT_EQ(args[3], "-Dminecraft.client.jar=" + config_.game_root.string() + "/1.20.1.jar");
}

// The installer document at version_json_path is folded in. A library already listed by name is
// not added again. Entries denied on this host or with unusable names are dropped, which leaves
// size 2. minecraftArguments is split on runs of blanks and appended to the game list. The JVM
// list becomes empty, and the main class and Java major version are replaced.
TEST_F(LaunchArgumentsTest, ForgeOverlayFoldsTheInstallerDocument) {
  version_.libraries = {{"com.mojang:a:1", {}, "com/mojang/a/1/a-1.jar", {}, {}}};
  version_.arguments.game = {"--username", "x"};
  write_file(config_.version_json_path, R"({
    "mainClass":"net.minecraft.launchwrapper.Launch",
    "javaVersion":{"majorVersion":8},
    "minecraftArguments":"--tweakClass  net.minecraftforge.fml.common.launcher.FMLTweaker",
    "libraries":[{"name":"com.mojang:a:1"},{"name":"net.minecraftforge:forge:1.12.2-14.23.5.2860"},
                 {"name":"mac:only:1","rules":[{"action":"allow","os":{"name":"osx"}}]},{"name":"bad"}]})");
  ASSERT_TRUE(apply_forge_overlay(version_, config_, linux_host(), "https://lib.invalid"));
  ASSERT_EQ(version_.libraries.size(), 2u);
  EXPECT_EQ(version_.libraries[1].path, "net/minecraftforge/forge/1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860.jar");
  EXPECT_EQ(version_.arguments.game,
            (Args{"--username", "x", "--tweakClass", "net.minecraftforge.fml.common.launcher.FMLTweaker"}));
  EXPECT_EQ(version_.arguments.jvm, Args{});
  EXPECT_EQ(version_.main_class.main_class, "net.minecraft.launchwrapper.Launch");
  EXPECT_EQ(version_.java_version.major_version, 8);

  // A malformed document makes the overlay fail with a fixed prefix followed by the parser's
  // message.
  write_file(config_.version_json_path, "{");
  auto broken = apply_forge_overlay(version_, config_, linux_host(), "https://lib.invalid");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().text().starts_with("解析 Forge 版本元数据失败: "));
}

// Of two ASM versions, the older version folder is removed whole and the newer one is kept. Each
// removal is reported once through the callback.
TEST_F(LaunchArgumentsTest, AsmFoldersAreRemoved) {
  write_file(config_.game_root / "libraries/org/ow2/asm/asm/9.3/asm-9.3.jar", "a");
  write_file(config_.game_root / "libraries/org/ow2/asm/asm/9.5/asm-9.5.jar", "a");
  std::vector<std::string> lines;
  ASSERT_TRUE(remove_conflicting_asm_libraries(config_.game_root, [&](std::string_view l) { lines.emplace_back(l); }));
  EXPECT_FALSE(fs::exists(config_.game_root / "libraries/org/ow2/asm/asm/9.3"));
  EXPECT_TRUE(fs::exists(config_.game_root / "libraries/org/ow2/asm/asm/9.5/asm-9.5.jar"));
  EXPECT_EQ(lines, std::vector<std::string>{"[LAUNCH] 已清理冲突 ASM 目录: " +
                                            (config_.game_root / "libraries/org/ow2/asm/asm/9.3").string()});
}

// The preview shows the ignore list, module-related arguments as "flag -> value" pairs with
// placeholders resolved, the matching classpath entries and the library records. The access token
// must not appear anywhere.
TEST_F(LaunchArgumentsTest, PreviewNamesModuleArgumentsAndNoToken) {
  profile_.access_token = "secret-token";
  account_type_ = "official";
  version_.libraries = {{"net.neoforged:neoforge:21.1.255:client", {}, "net/neoforged/neoforge-client.jar", {}, {}}};
  version_.arguments.jvm = Args{"-DignoreList=a,b", "-p", "${library_directory}/x.jar", "-cp", "${classpath}"};
  version_.arguments.game = {"--accessToken", "${auth_access_token}", "--fml.neoForgeVersion", "21.1.255"};
  const Args args = build();
  const std::string preview = launch_preview_text(args, version_, linux_host());
  EXPECT_EQ(preview.find("secret-token"), std::string::npos);
  const std::string lib = (config_.game_root / "libraries/net/neoforged/neoforge-client.jar").string();
  EXPECT_EQ(preview, "<missing>\n-DignoreList=a,b\nmodule-related args:\n-p -> " + config_.game_root.string() +
                         "/libraries/x.jar\n--fml.neoForgeVersion -> 21.1.255\nrelevant classpath entries:\n" + lib +
                         "\npreview libraries:\nname=net.neoforged:neoforge:21.1.255:client | "
                         "path=net/neoforged/neoforge-client.jar | url=<none>\n");
  // The game root is created first so the preview file has a folder to go in.
  fs::create_directories(config_.game_root);
  std::vector<std::string> lines;
  write_launch_preview(config_, args, version_, linux_host(), [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(read_file(config_.game_root / "1.20.1.launch-preview.txt"), preview);
  // Writing the preview also logs four lines; the third repeats the module pairs as a quoted list.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "[LAUNCH DEBUG] module-related args: [\"-p -> " + config_.game_root.string() +
                          "/libraries/x.jar\", \"--fml.neoForgeVersion -> 21.1.255\"]");
}


}  // namespace
}  // namespace vornic::launch
