/*
 * Tests how one setting, the client id key, is read from the environment or from .env files.
 * unquote_env_value trims blanks and strips at most one matching quote pair; find_env_file_value
 * scans one file's text line by line; env_file_candidates lists the files to try;
 * resolve_env_setting combines them, taking the environment first and then the candidate files in
 * order. The cases are tables, each named through SCOPED_TRACE.
 */
#include "src/accounts/env_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/src/config/config_test_env.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using vornic::fakes::LauncherSandbox;

// Every case looks up this key; lookup is case-sensitive, as the lower-case case shows.
constexpr std::string_view kKey = "MICROSOFT_AUTH_CLIENT_ID";

TEST(UnquoteEnvValue, RemovesOneMatchingPairOfQuotes) {
  struct Case {
    std::string_view name, input, expected;
  };
  // Blanks are trimmed first, the ideographic space included; then one pair of identical quotes
  // around the whole value is removed and the inside trimmed again, so "' abc '" gives abc. A
  // mismatched pair, a lone quote and an inner quote are kept, and "''" gives the empty string.
  const Case cases[] = {
      {"plain", "abc", "abc"},
      {"blanks around", "  abc\t", "abc"},
      {"double quotes", "\"abc\"", "abc"},
      {"single quotes with blanks inside", "' abc '", "abc"},
      {"only one pair per pass", "\"'abc'\"", "'abc'"},
      {"mismatched quotes", "\"abc'", "\"abc'"},
      {"a lone quote", "'", "'"},
      {"two quotes", "''", ""},
      {"quote inside", "ab\"c", "ab\"c"},
      {"ideographic space", "\xE3\x80\x80" "abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unquote_env_value(c.input), c.expected);
  }
}

TEST(FindEnvFileValue, ReadsLinesByTheEnvFileRules) {
  struct Case {
    std::string_view name;
    std::string text;
    std::optional<std::string> expected;
  };
  // Any number of leading byte-order marks are skipped, "export" counts only when followed by a
  // blank, blanks around = are dropped, and the value runs from the first = to the end. An empty
  // value, including "" after unquoting, moves on to later lines. The first line that has no = and
  // is neither blank nor a comment ends the scan with no result, even if a match follows. A CR
  // before each LF is ignored.
  const Case cases[] = {
      {"plain line", "MICROSOFT_AUTH_CLIENT_ID=abc\n", "abc"},
      {"export, blanks around =, single quotes", "export MICROSOFT_AUTH_CLIENT_ID = ' abc '\n", "abc"},
      {"byte-order mark", "\xEF\xBB\xBFMICROSOFT_AUTH_CLIENT_ID=abc", "abc"},
      {"two byte-order marks then blanks", "\xEF\xBB\xBF\xEF\xBB\xBF  MICROSOFT_AUTH_CLIENT_ID=abc", "abc"},
      {"key in lower case", "microsoft_auth_client_id=abc\n", std::nullopt},
      {"comments and blank lines skipped", "# MICROSOFT_AUTH_CLIENT_ID=no\n\n  \nOTHER=1\nMICROSOFT_AUTH_CLIENT_ID=yes",
       "yes"},
      {"empty value skipped, later line read", "MICROSOFT_AUTH_CLIENT_ID=\nMICROSOFT_AUTH_CLIENT_ID=\"\"\nMICROSOFT_AUTH_CLIENT_ID=z",
       "z"},
      {"first line without = ends the file", "just words\nMICROSOFT_AUTH_CLIENT_ID=abc\n", std::nullopt},
      {"value keeps its own =", "MICROSOFT_AUTH_CLIENT_ID=a=b\n", "a=b"},
      {"CRLF line ends", "OTHER=1\r\nMICROSOFT_AUTH_CLIENT_ID=abc\r\n", "abc"},
      {"export without a blank is part of the key", "exportMICROSOFT_AUTH_CLIENT_ID=abc", std::nullopt},
      {"two pairs of quotes lose one here", "MICROSOFT_AUTH_CLIENT_ID=\"'abc'\"", "'abc'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No matching line gives std::nullopt.
    EXPECT_EQ(find_env_file_value(c.text, kKey), c.expected);
  }
}

TEST(EnvFileCandidates, WorkingDirectoryThenLauncherEachWithThreeParents) {
  // The working folder comes first, with up to three parents, then the launcher folder the same
  // way; the walk stops at the root, so /opt/q gives only three entries.
  auto got = env_file_candidates(fs::path("/w/a/b/c/d"), fs::path("/opt/q"));
  std::vector<fs::path> expected = {"/w/a/b/c/d/.env", "/w/a/b/c/.env", "/w/a/b/.env", "/w/a/.env",
                                    "/opt/q/.env",     "/opt/.env",     "/.env"};
  EXPECT_EQ(got, expected);
  // With only a launcher folder at the root there is a single entry, and with neither folder the
  // list is empty.
  EXPECT_EQ(env_file_candidates(std::nullopt, fs::path("/")), std::vector<fs::path>{"/.env"});
  EXPECT_TRUE(env_file_candidates(std::nullopt, std::nullopt).empty());
}

TEST(ResolveEnvSetting, EnvironmentFirstThenFilesInOrder) {
  LauncherSandbox sandbox;
  const fs::path first = sandbox.base() / "one/.env";
  const fs::path second = sandbox.base() / "two/.env";
  // The first listed file never exists and is simply passed over.
  const std::vector<fs::path> files = {sandbox.base() / "missing/.env", first, second};
  struct Case {
    std::string_view name;
    std::optional<std::string> environment;
    std::string first_text, second_text;
    std::optional<std::string> expected;
  };
  // A UTF-8 environment value wins, and a blank one gives nullopt without reading any file, while
  // one that is not UTF-8 counts as unset. Files are read in order, and a file whose scan ends
  // early or whose value is not UTF-8 is passed over. A file value gets one more unquoting pass
  // than in find_env_file_value, so "\"'abc'\"" ends as abc, while the environment value is
  // unquoted only once. A lone quote is left as the id.
  const Case cases[] = {
      {"environment wins", "from-env", "MICROSOFT_AUTH_CLIENT_ID=file", "", "from-env"},
      {"blank environment reads no file", "  ", "MICROSOFT_AUTH_CLIENT_ID=file", "", std::nullopt},
      {"environment unquoted once", "\"'x'\"", "", "", "'x'"},
      {"environment that is not UTF-8 counts as unset", "\xFF", "MICROSOFT_AUTH_CLIENT_ID=file", "", "file"},
      {"first file", std::nullopt, "MICROSOFT_AUTH_CLIENT_ID=one", "MICROSOFT_AUTH_CLIENT_ID=two", "one"},
      {"abandoned file, next one read", std::nullopt, "garbage\nMICROSOFT_AUTH_CLIENT_ID=one",
       "MICROSOFT_AUTH_CLIENT_ID=two", "two"},
      {"file that is not UTF-8 skipped", std::nullopt, "MICROSOFT_AUTH_CLIENT_ID=\xFF\xFE",
       "MICROSOFT_AUTH_CLIENT_ID=two", "two"},
      {"two pairs of quotes lose both", std::nullopt, "MICROSOFT_AUTH_CLIENT_ID=\"'abc'\"", "", "abc"},
      {"a lone quote is an id", std::nullopt, "MICROSOFT_AUTH_CLIENT_ID='", "", "'"},
      {"nothing anywhere", std::nullopt, "OTHER=1", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are rewritten for each case, so no text carries over; an empty text leaves that
    // file holding nothing.
    LauncherSandbox::write(first, c.first_text);
    LauncherSandbox::write(second, c.second_text);
    EXPECT_EQ(resolve_env_setting(kKey, c.environment, files), c.expected);
  }
}

}  // namespace
}  // namespace quenvar
