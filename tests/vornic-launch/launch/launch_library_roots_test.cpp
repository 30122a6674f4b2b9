/*
 * Checks the order of library roots: the first argument's ".minecraft/libraries" comes first, then
 * the "libraries" folder of each other root in the order given. Any root without that folder is
 * skipped, and nullopt for the first argument leaves only the others.
 */
#include "vornic-launch/launch/launch_library_roots.h"

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;

TEST(LaunchLibraryRoots, Pcl2FirstThenEachPrismRootThatHasLibraries) {
  fakes::ScopedTempDir tmp;
  const fs::path pcl2 = tmp / "pcl2", prism = tmp / "prism", flatpak = tmp / "flatpak", bare = tmp / "bare";
  fs::create_directories(pcl2 / ".minecraft" / "libraries");
  fs::create_directories(prism / "libraries");
  fs::create_directories(flatpak / "libraries");
  fs::create_directories(bare);
  using Roots = std::vector<fs::path>;
  EXPECT_EQ(launch_library_roots(pcl2, Roots{prism}), (Roots{pcl2 / ".minecraft" / "libraries", prism / "libraries"}));
  EXPECT_EQ(launch_library_roots(pcl2, Roots{prism, bare, flatpak}),
            (Roots{pcl2 / ".minecraft" / "libraries", prism / "libraries", flatpak / "libraries"}));
  EXPECT_EQ(launch_library_roots(std::nullopt, Roots{flatpak}), Roots{flatpak / "libraries"});
  // A first root without ".minecraft/libraries" is skipped too, so nothing is left.
  EXPECT_EQ(launch_library_roots(tmp / "nothing", Roots{tmp / "nothing"}), Roots{})
      << "roots without library folders add nothing";
}

}  // namespace
}  // namespace vornic::launch
