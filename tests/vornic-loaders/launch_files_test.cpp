#include "vornic-loaders/launch_files.h"

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"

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

// Another launcher's copy of a library counts only when it matches the record; otherwise the
// launcher's own place is named, so the own copy is used or fetched.
TEST(ForeignLibraryCopy, IsUsedOnlyWhenItMatchesTheRecord) {
  vornic::fakes::ScopedTempDir dir;
  const fs::path game = dir.path() / "game";
  const fs::path prism = dir.path() / "prism";
  const std::string path = "org/x/x-1.jar";
  vornic::fakes::write_file(prism / path, "library bytes");
  const std::string sha1 = "3ad6f8d7d9e9b4e1e0b9c5b1b9fa4d9e2f0b0c1d";  // not the file's
  const std::vector<fs::path> roots = {prism};
  struct Case {
    std::string_view name;
    ForeignCopyCheck check;
    bool foreign;
  };
  const Case cases[] = {
      {"record knows nothing", {}, true},
      {"size matches", {13, std::nullopt}, true},
      {"size differs", {12, std::nullopt}, false},
      {"SHA-1 differs", {13, sha1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_library_path(game, path, roots, c.check), c.foreign ? prism / path : game / "libraries" / path)
        << c.name;
    EXPECT_EQ(library_file_present(game, path, roots, c.check), c.foreign) << c.name;
  }
  // The SHA-1 of the copy itself lets it through, in either case of hex digits.
  auto own = vornic::core::sha_hex_file(vornic::core::DigestKind::Sha1, prism / path);
  ASSERT_TRUE(own);
  std::string upper = *own;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(library_file_present(game, path, roots, {13, upper}));
  // The own copy always wins, whatever the record says.
  vornic::fakes::write_file(game / "libraries" / path, "own");
  EXPECT_EQ(resolve_library_path(game, path, roots, {99, sha1}), game / "libraries" / path);
}

}  // namespace
}  // namespace vornic::loaders
