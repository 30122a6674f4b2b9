#include "vornic-launch/launch/launch_library_roots.h"

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;

TEST(LaunchLibraryRoots, Pcl2FirstThenPrismSettingOrItsUsualFolder) {
  fakes::ScopedTempDir tmp;
  const fs::path pcl2 = tmp / "pcl2", prism = tmp / "prism", data = tmp / "data", home = tmp / "home";
  fs::create_directories(pcl2 / ".minecraft" / "libraries");
  fs::create_directories(prism / "libraries");
  fs::create_directories(data / "PrismLauncher" / "libraries");
  using Roots = std::vector<fs::path>;
  EXPECT_EQ(launch_library_roots(pcl2, prism, data, home), (Roots{pcl2 / ".minecraft" / "libraries", prism / "libraries"}));
  EXPECT_EQ(launch_library_roots(pcl2, std::nullopt, data, home),
            (Roots{pcl2 / ".minecraft" / "libraries", data / "PrismLauncher" / "libraries"}));
  EXPECT_EQ(launch_library_roots(tmp / "nothing", tmp / "nothing", data, home), Roots{})
      << "set roots without library folders add nothing";
}

}  // namespace
}  // namespace vornic::launch
