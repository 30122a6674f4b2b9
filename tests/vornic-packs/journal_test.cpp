#include "vornic-packs/internal/journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::packs::internal {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> texts(const fs::path& path) {
  std::vector<std::string> out;
  auto lines = read_journal(path);
  EXPECT_TRUE(lines) << lines.error();
  for (const core::json::Value& line : lines ? *lines : std::vector<core::json::Value>{}) {
    out.push_back(line.find("n") ? line.find("n")->as_string() : "?");
  }
  return out;
}

// A kill can cut the last line short: it reads as never written, and the next line appended
// stands on a line of its own.
TEST(Journal, ATornLastLineIsSkippedAndClosedBeforeTheNextLine) {
  fakes::ScopedTempDir dir;
  const fs::path path = dir / "journal";
  EXPECT_TRUE(texts(path).empty()) << "no journal: no lines";
  std::vector<fs::path> synced;
  {
    auto journal = Journal::open(path, true, {{}, [&](const fs::path& p) { synced.push_back(p); }});
    ASSERT_TRUE(journal) << journal.error();
    ASSERT_TRUE(journal->append({{"n", "one"}}));
    ASSERT_TRUE(journal->append({{"n", "two"}}));
  }
  EXPECT_EQ(synced, (std::vector<fs::path>{dir.path(), path, path}));
  fakes::write_file(path, fakes::read_file(path) + R"({"n":"thr)");
  EXPECT_EQ(texts(path), (std::vector<std::string>{"one", "two"}));
  auto again = Journal::open(path, false);
  ASSERT_TRUE(again) << again.error();
  ASSERT_TRUE(again->append({{"n", "four"}}));
  EXPECT_EQ(texts(path), (std::vector<std::string>{"one", "two", "four"}));
  EXPECT_FALSE(Journal::open(path, true)) << "a new journal never takes over an old one";
}

TEST(Journal, AWriteThatFailsIsNamed) {
  fakes::ScopedTempDir dir;
  auto journal = Journal::open(dir / "journal", true, {[] { return ENOSPC; }, {}});
  ASSERT_TRUE(journal) << journal.error();
  auto written = journal->append({{"n", "one"}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "cannot write " + (dir / "journal").string() + ": No space left on device");
}

}  // namespace
}  // namespace vornic::packs::internal
