/*
 * Tests the filesystem rules the launcher applies to its store. They cover how a name becomes a
 * folder name, how an instance folder is judged complete by its jar files, and how the jar search
 * ends on a link cycle. They also cover which entries count as game content, how launcher
 * directories are created and their failure reported, where the config file sits, and how modpack
 * version info is read from data/versions.json beside the executable. Each test builds its files
 * under a LauncherSandbox.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/config/config_store.h"
#include "src/config/folder_rules.h"
#include "src/config/game_content.h"
#include "src/config/launcher_dirs.h"
#include "src/config/modpack_version_info.h"
#include "tests/src/config/config_test_env.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using vornic::fakes::LauncherSandbox;

// Blanks are trimmed first and dots after, once each: "  Pack.. " becomes "Pack.." and then
// "Pack", while ". a ." has no outer blanks and loses only its dots, giving " a ". A name left
// empty becomes "_unknown", so ".." cannot name a parent folder.
TEST(SanitizeFolderName, OneRuleForEveryName) {
  struct Case {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {"slash and colon", "a/b:c", "a_b_c"},
      {"all nine characters", "\\/:*?\"<>|", "_________"},
      {"less-than and greater-than", "<>", "__"},
      {"blanks and dots around", "  Pack.. ", "Pack"},
      {"uncovered blanks stay", ". a .", " a "},
      {"leading dots removed", "..hidden", "hidden"},
      {"dot-dot cannot climb", "..", "_unknown"},
      {"empty", "", "_unknown"},
      {"blanks only", "   ", "_unknown"},
      {"dots only", "...", "_unknown"},
      {"ideographic space trimmed", "\u3000整合包\u3000", "整合包"},
      {"no-break space trimmed", "\u00A0x\u00A0", "x"},
      {"control character kept", "a\tb", "a\tb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_folder_name(c.input), c.expected);
  }
}

// With no jar anywhere (or no folder) the first warning is returned, and a jar in versions or
// elsewhere without one in libraries gives the second. Both together give none. The extension
// matches in any case, but a file named only ".jar" does not count.
TEST(CheckInstanceFiles, JudgesCompletenessByJars) {
  LauncherSandbox sandbox;
  struct Case {
    std::string_view name;
    std::vector<std::string_view> files;
    std::optional<std::string_view> warning;
  } cases[] = {
      {"missing folder", {}, "缺少 libraries 和 versions 文件，可能下载未完成"},
      {"no jar anywhere", {"mods/readme.txt"}, "缺少 libraries 和 versions 文件，可能下载未完成"},
      {"versions without libraries", {"versions/1/1.jar"}, "缺少 libraries 中的 JAR 文件，下载可能中断"},
      {"jar elsewhere only", {"mods/a.jar"}, "缺少 libraries 中的 JAR 文件，下载可能中断"},
      {"capital extension counts", {"libraries/x/A.JAR", "versions/1/1.Jar"}, std::nullopt},
      {"name that is only an extension", {"libraries/.jar", "versions/1/1.jar"},
       "缺少 libraries 中的 JAR 文件，下载可能中断"},
      {"complete", {"libraries/a/b.jar", "versions/1/1.jar"}, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, case0, case1 and so on, so files from earlier cases cannot
    // complete a later one.
    fs::path dir = sandbox.base() / ("case" + std::to_string(n++));
    // The "missing folder" case writes nothing, so its folder is never created.
    for (std::string_view f : c.files) LauncherSandbox::write(dir / f, "x");
    EXPECT_EQ(check_instance_files(dir), c.warning ? std::optional<std::string>(*c.warning) : std::nullopt);
  }
}

// a/loop points back at dir, so a search that followed links would go round forever; the first
// check must end with false.
TEST(DirContainsJar, EndsOnALinkCycle) {
  LauncherSandbox sandbox;
  fs::path dir = sandbox.base() / "cycle";
  fs::create_directories(dir / "a");
  fs::create_directory_symlink(dir, dir / "a" / "loop");
  EXPECT_FALSE(dir_contains_jar(dir));
  // The jar is added after the link, so the second check also shows the search still reaches
  // folders beside the cycle.
  LauncherSandbox::write(dir / "z" / "found.jar", "x");
  EXPECT_TRUE(dir_contains_jar(dir));
}

// dir_is_non_empty counts any entry, while dir_has_game_content needs a marker. A directory named
// manifest.json is not one, but an overrides directory is.
TEST(GameContent, MarkersDecide) {
  LauncherSandbox sandbox;
  fs::path dir = sandbox.base() / "g";
  fs::create_directories(dir);
  EXPECT_FALSE(dir_has_game_content(dir));
  EXPECT_FALSE(dir_is_non_empty(dir));
  fs::create_directories(dir / "manifest.json");  // a directory of that name is no marker
  EXPECT_FALSE(dir_has_game_content(dir));
  EXPECT_TRUE(dir_is_non_empty(dir));
  fs::create_directories(dir / "overrides");
  EXPECT_TRUE(dir_has_game_content(dir));
}

// The second ensure on existing directories must still succeed.
TEST(LauncherDirs, EnsureCreatesAndReportsTheFailedDirectory) {
  LauncherSandbox sandbox;
  LauncherPaths paths = launcher_paths_under(sandbox.root());
  ASSERT_TRUE(ensure_launcher_dirs(paths).has_value());
  EXPECT_TRUE(fs::is_directory(sandbox.store()));
  EXPECT_TRUE(fs::is_directory(sandbox.root() / "user-data"));
  EXPECT_TRUE(ensure_launcher_dirs(paths).has_value());

  // A regular file used as a parent makes creating root_dir fail, and the error names that
  // directory.
  LauncherSandbox::write(sandbox.base() / "file", "x");
  paths.root_dir = (sandbox.base() / "file" / "root").string();
  auto r = ensure_launcher_dirs(paths);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("Failed to create launcher directory " + paths.root_dir + ": ")) << r.error();
}

// The config file is config.json directly under the root passed to ConfigStore.
TEST(LauncherDirs, ConfigFileBesideTheExecutable) {
  LauncherSandbox sandbox;
  EXPECT_EQ(ConfigStore(sandbox.root()).config_file().value(), sandbox.root() / "config.json");
  auto dirs = launcher_project_dirs();
  ASSERT_TRUE(dirs.has_value());
  EXPECT_EQ(dirs->project_path, fs::path("launcher/minecraft"));
  EXPECT_EQ(dirs->cache_dir.filename(), "minecraft");
}

// Each value falls back on its own. g2's non-string latest_version gives "v0.0.1" while its game
// version is still read, g3's empty channels give the fallback game version, and an unknown group
// gets both fallbacks.
TEST(ModpackVersionInfo, ReadsEachValueOnItsOwn) {
  LauncherSandbox sandbox;
  // The "data" folder sits beside the executable.
  fs::path exe = sandbox.base() / "quenvar";
  // The data folder is found beside the executable, so pointing the executable path into the
  // sandbox makes the versions.json written below the one read.
  vornic::platform::set_executable_path_for_testing(exe);
  LauncherSandbox::write(sandbox.base() / "data" / "versions.json",
                         R"({"modpacks":{"g1":{"latest_version":"v2.0","channels":[{"versions":[{"game_version":"1.20.1"}]}]},)"
                         R"("g2":{"latest_version":3,"channels":[{"versions":[{"game_version":"1.19"}]}]},)"
                         R"("g3":{"latest_version":"v1","channels":[]}}})");
  struct Case {
    std::string_view group;
    std::string_view version;
    std::string_view game_version;
  } cases[] = {{"g1", "v2.0", "1.20.1"}, {"g2", "v0.0.1", "1.19"}, {"g3", "v1", "未提供"}, {"none", "v0.0.1", "未提供"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    ModpackVersionInfo info = read_modpack_version_info(c.group);
    EXPECT_EQ(info.version, c.version);
    EXPECT_EQ(info.game_version, c.game_version);
  }
}

}  // namespace
}  // namespace quenvar
