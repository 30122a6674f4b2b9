/*
 * Tests three path checks against tables of inputs. safe_relative_path turns an archive entry name
 * into a normalised relative path or an error message. is_plain_file_name accepts or refuses a
 * lone file name. path_stays_within decides whether a target lies inside a base once "." and ".."
 * are resolved in the path text. Each test walks its table under SCOPED_TRACE, so a failing row is
 * named by its case.
 */
#include "vornic-core/safe_path.h"

#include <gtest/gtest.h>

#include <string>

namespace vornic::core {
namespace {

TEST(SafePath, RelativePathCases) {
  struct Case {
    std::string_view name;
    std::string input;
    std::string expected;  // the relative path, or the error text
    // Selects how expected is read: the path on true, the full error message on false.
    bool ok;
  };
  // Accepted rows show that backslashes become separators and that ".", empty and trailing
  // components are dropped. Refused rows fall into two messages: "not safe" for a colon, a ".."
  // component, a leading separator or a NUL, and "empty" when nothing is left after dropping.
  const Case cases[] = {
      {"plain", "a/b", "a/b", true},
      {"dot components dropped", "a/./b", "a/b", true},
      {"leading dot", "./a/b", "a/b", true},
      {"doubled and trailing separators", "a//b/", "a/b", true},
      {"backslash separates", "a\\b\\c.txt", "a/b/c.txt", true},
      {"dots inside a name are fine", "a/..b/c..", "a/..b/c..", true},
      {"non-ASCII kept", "模组/测试.jar", "模组/测试.jar", true},
      {"colon anywhere", "a:b", "Archive path is not safe: a:b", false},
      {"drive letter", "C:/x", "Archive path is not safe: C:/x", false},
      {"parent first", "../a", "Archive path is not safe: ../a", false},
      {"parent inside", "a/../b", "Archive path is not safe: a/../b", false},
      {"parent after backslash", "a\\..\\b", "Archive path is not safe: a\\..\\b", false},
      {"absolute", "/etc/passwd", "Archive path is not safe: /etc/passwd", false},
      {"leading backslash", "\\x", "Archive path is not safe: \\x", false},
      {"UNC", "\\\\server\\share", "Archive path is not safe: \\\\server\\share", false},
      {"NUL", std::string("a\0b", 3), "Archive path is not safe: " + std::string("a\0b", 3), false},
      {"empty", "", "Archive path is empty: ", false},
      {"only dot slash", "./", "Archive path is empty: ./", false},
      {"only separators and dots", "././/", "Archive path is empty: ././/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = safe_relative_path(c.input);
    if (c.ok) {
      // The streamed text is only evaluated when the assertion fails, so error() is read only when
      // there is no value.
      ASSERT_TRUE(result.has_value()) << result.error().message;
      // generic_string writes "/" between components, so the backslash row compares the same on
      // every platform.
      EXPECT_EQ(result->generic_string(), c.expected);
      EXPECT_TRUE(result->is_relative());
    } else {
      // Likewise, the value is only read for the message when the call wrongly succeeded.
      ASSERT_FALSE(result.has_value()) << result->string();
      EXPECT_EQ(result.error().message, c.expected);
    }
  }
}

// The one rule every caller of a lone file name starts from; callers may ask more, never less.
TEST(SafePath, PlainFileNameCases) {
  struct Case {
    std::string_view name;
    bool plain;
  };
  const Case cases[] = {
      {"1.20.1-forge-47.2.0", true},
      {"...", true},        // only "." and ".." name other folders
      {".hidden", true},    // hiding is a caller's own rule
      {"中文 版本", true},  // any other character stands
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"1.20:1", false},  // a drive or stream separator elsewhere, and refused by the launch's later checks
      {"a\nb", false},
      {"a\x7f", false},
      {std::string_view("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_plain_file_name(c.name), c.plain);
  }
}

// Containment goes by whole components, not string prefix: "ab/c" is outside "a". A relative
// target is never inside an absolute base, and ".." above the root stays at the root.
TEST(SafePath, StaysWithinCases) {
  struct Case {
    std::string_view name;
    std::string target;
    std::string base;
    bool within;
  };
  const Case cases[] = {
      {"equal", "a", "a", true},
      {"child through a climb", "a/b/../c", "a", true},
      {"climbs out", "a/../../x", "a", false},
      {"sibling with the base as prefix of its name", "ab/c", "a", false},
      {"absolute inside", "/srv/rt/bin/java", "/srv/rt", true},
      {"absolute climbing out", "/srv/rt/../etc", "/srv/rt", false},
      {"climb above the root stays at the root", "/../srv/rt/x", "/srv/rt", true},
      {"base with dot and trailing slash", "/srv/rt/x", "/srv/./rt/", true},
      {"relative target, absolute base", "srv/rt", "/srv/rt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_stays_within(c.target, c.base), c.within);
  }
}

}  // namespace
}  // namespace vornic::core
