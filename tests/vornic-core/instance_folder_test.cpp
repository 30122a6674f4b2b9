#include "vornic-core/instance_folder.h"

#include <gtest/gtest.h>

namespace vornic::core {
namespace {

TEST(LauncherStatePath, Cases) {
  struct Case {
    const char* path;
    bool expected;
  } cases[] = {
      {".quenvar/dlc/x/state.json", true},
      {".quenvar-install-manifest.json", true},
      {".quenvar-download-failures.json", true},
      {".update-staging/mods/a.jar", true},
      {".\\.update-staging\\a", true},
      {"config/.quenvar", false},
      {"mods/a.jar", false},
      {".update-staging-not/a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_launcher_state_path(c.path), c.expected);
  }
}

TEST(PreservedPaths, PlayerFoldersAnywhereInCaseRootFilesOnlyAtTheRoot) {
  struct Case {
    const char* path;
    bool preserved;
  } cases[] = {
      {"saves/World/level.dat", true},  {"SAVES\\World\\level.dat", true}, {"journeymap/data/x", true},
      {"journeymap/config.txt", false}, {"options.txt", true},             {"config/options.txt", false},
      {"PCL.ini", true},                {"pcl.ini", true},                 {".launcher-cache/a", true},
      {".launcher-cache.install-ok", false}, {"mods/saves/x.jar", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_preserved_user_path(c.path), c.preserved) << c.path;
}

// The collection is wider than the launcher-state rule on purpose: a hidden path naming the
// launcher anywhere is never taken for the pack's, though pack content may write there.
TEST(ManifestCollects, NeitherPlayerPathsNorAnyHiddenPathOfTheLauncher) {
  struct Case {
    const char* path;
    bool collected;
    bool launcher_state;
  } cases[] = {
      {"mods/a.jar", true, false},
      {"saves/w/level.dat", false, false},
      {"OPTIONS.TXT", false, false},
      {".quenvar-download-failures.json", false, true},
      {".quenvar", false, true},
      {".minecraft-quenvar/x.cfg", false, false},
      {".update-staging", false, true},
      {".update-staging/mods/a.jar", false, true},
      {".update-staging-not/a", true, false},
      {".launcher-cache.install-ok", true, false},
      {"config/quenvar.cfg", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(manifest_collects(c.path), c.collected);
    EXPECT_EQ(is_launcher_state_path(c.path), c.launcher_state);
  }
}

}  // namespace
}  // namespace vornic::core
