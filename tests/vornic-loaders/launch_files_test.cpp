#include "vornic-loaders/launch_files.h"

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::loaders {
namespace {

namespace fs = std::filesystem;

// The other launchers' library folders come from the bases the caller hands in, so a test (or
// a second user) never sees the folders of the machine it runs on.
TEST(ExternalLibraryRoots, ListsOnlyFoldersThatExistBelowTheGivenBases) {
  vornic::fakes::ScopedTempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path home = dir.path() / "home";
  const fs::path usual = data / "PrismLauncher" / "libraries";
  const fs::path flatpak =
      home / ".var" / "app" / "org.prismlauncher.PrismLauncher" / "data" / "PrismLauncher" / "libraries";
  struct Case {
    std::string_view name;
    bool make_usual, make_flatpak, pass_data, pass_home;
    std::vector<fs::path> expected;
  };
  const Case cases[] = {
      {"both present", true, true, true, true, {usual, flatpak}},
      {"only the usual folder", true, false, true, true, {usual}},
      {"only the flatpak folder", false, true, true, true, {flatpak}},
      {"neither exists", false, false, true, true, {}},
      {"no data base: the usual folder is not looked for", true, true, false, true, {flatpak}},
      {"no bases at all", true, true, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data);
    fs::remove_all(home);
    if (c.make_usual) fs::create_directories(usual);
    if (c.make_flatpak) fs::create_directories(flatpak);
    auto roots = external_library_roots(c.pass_data ? std::optional(data) : std::nullopt,
                                        c.pass_home ? std::optional(home) : std::nullopt);
    EXPECT_EQ(roots, c.expected);
  }
}

}  // namespace
}  // namespace vornic::loaders
