#include "vornic-loaders/launch_files.h"

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"

namespace vornic::loaders {
namespace {

namespace fs = std::filesystem;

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
