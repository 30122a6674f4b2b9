#include "vornic-core/env_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/text.h"

namespace vornic::core {
namespace {

namespace fs = std::filesystem;

// Every switch on: the most tolerant reading.
const EnvLineRules kTolerant{trim_unicode, true, true, true, EnvLineRules::Quotes::OneMatchingPair, true};
// Every switch off: the plainest reading.
const EnvLineRules kPlain{trim_ascii, false, false, false, EnvLineRules::Quotes::AllDoubleThenAllSingle, false};

TEST(EnvFile, EachLineRuleChangesOnlyItsOwnCase) {
  struct Case {
    std::string_view name;
    std::string text;
    std::optional<std::string> tolerant, plain;
  } cases[] = {
      {"plain line", "K=v", "v", "v"},
      {"comment and blank lines", "# K=no\n\n K = v ", "v", "v"},
      {"unicode blanks", "K=\xC2\xA0v\xC2\xA0", "v", "\xC2\xA0v\xC2\xA0"},
      {"byte-order mark", "\xEF\xBB\xBFK=v", "v", std::nullopt},
      {"export", "export K=v", "v", std::nullopt},
      {"line without = ends or is skipped", "words\nK=v", std::nullopt, "v"},
      {"nested quotes: one pair, or runs of each", "K=\"'v'\"", "'v'", "v"},
      {"doubled quotes", "K=\"\"v\"\"", "\"v\"", "v"},  // one pair per pass leaves the inner one
      {"empty value sends the search on", "K=''\nK=v", "v", "v"},
      {"key is case-sensitive", "k=v", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_env_file_value(c.text, "K", kTolerant), c.tolerant);
    EXPECT_EQ(find_env_file_value(c.text, "K", kPlain), c.plain);
  }
}

TEST(EnvFile, CandidatesFollowTheRowsInOrder) {
  using Row = EnvFolderRow;
  const Row rows[] = {
      {Row::Base::LauncherDir, Row::Climb::JoinedDotDots, 2},
      {Row::Base::WorkingDir, Row::Climb::FolderAndParents, 2},
  };
  std::vector<fs::path> expected = {"/l/../../.env", "/w/a/b/.env", "/w/a/.env", "/w/.env"};
  EXPECT_EQ(env_file_candidates(rows, fs::path("/w/a/b"), fs::path("/l")), expected);
  EXPECT_EQ(env_file_candidates(rows, fs::path("/"), std::nullopt), std::vector<fs::path>{"/.env"});
}

TEST(EnvFile, ReadsFilesInOrderSkippingUnreadableAndByRuleNotUtf8) {
  fakes::ScopedTempDir dir;
  fakes::write_file(dir / "bad/.env", "K=\xFF");
  fakes::write_file(dir / "good/.env", "K=good");
  const std::vector<fs::path> files = {dir / "none/.env", dir / "bad/.env", dir / "good/.env"};
  EXPECT_EQ(read_env_files(files, "K", kTolerant), "good");
  EXPECT_EQ(read_env_files(files, "K", kPlain), "\xFF");
  EXPECT_EQ(read_env_files({}, "K", kPlain), std::nullopt);
}

}  // namespace
}  // namespace vornic::core
