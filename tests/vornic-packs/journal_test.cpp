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

// Many lines at once (an update's notes before its first file is placed) are synced once, after
// the last of them; a write the seam refuses writes none of them.
TEST(Journal, LinesAppendedTogetherAreSyncedOnceOrNotWrittenAtAll) {
  fakes::ScopedTempDir dir;
  const fs::path path = dir / "journal";
  int synced = 0;
  int refuse_at = 0;
  int asked = 0;
  JournalSeams seams{[&] { return ++asked == refuse_at ? EIO : 0; }, [&](const fs::path&) { ++synced; }};
  auto journal = Journal::open(path, true, seams);
  ASSERT_TRUE(journal) << journal.error();
  synced = 0;
  const std::vector<nlohmann::ordered_json> lines = {{{"n", "one"}}, {{"n", "two"}}, {{"n", "three"}}};
  ASSERT_TRUE(journal->append_lines(lines));
  EXPECT_EQ(synced, 1);
  EXPECT_EQ(fakes::read_file(path), "{\"n\":\"one\"}\n{\"n\":\"two\"}\n{\"n\":\"three\"}\n");
  ASSERT_TRUE(journal->append_lines({}));
  EXPECT_EQ(synced, 1) << "no lines, no sync";

  asked = 0;
  refuse_at = 2;
  EXPECT_FALSE(journal->append_lines(lines));
  EXPECT_EQ(texts(path), (std::vector<std::string>{"one", "two", "three"}));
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
