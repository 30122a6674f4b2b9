/*
 * Checks parse_update_switch against a table of command lines, each paired with the four paths it
 * should yield or with no result. The cases pin down the parser's rules. The switch must be the
 * first argument and match exactly. The rest is read as flag/value pairs in order, and a later
 * pair overrides an earlier one. An unknown pair is skipped and a lone trailing flag is dropped.
 * All four of source, target, backup and log must be present. Values are kept byte for byte, so
 * empty, flag-like and non-UTF-8 values pass through unchanged.
 */
#include "src/app/update_switch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quenvar {
namespace {

// One row of the table: a name for the trace, the arguments after the program name, and the
// expected paths, or nullopt when the command line is not an update call.
struct Case {
  std::string_view name;
  std::vector<std::string> args;  // without the program name
  std::optional<UpdateHelperArgs> expected;
};

// Builds the expected result in the order source, target, backup, log, the same order in which the
// "four pairs" case gives a, b, c, d.
UpdateHelperArgs paths(std::string s, std::string t, std::string b, std::string l) {
  return {std::move(s), std::move(t), std::move(b), std::move(l)};
}

TEST(UpdateSwitch, ReadsPairsExactlyAsTheCommandLineGaveThem) {
  const std::string sw(kApplyUpdateSwitch);
  const Case cases[] = {
      {"no arguments", {}, std::nullopt},
      {"other first argument", {"quenvar://open"}, std::nullopt},
      {"switch in upper case", {"--QUENVAR-APPLY-UPDATE", "--source", "a", "--target", "b",
                                "--backup", "c", "--log", "d"}, std::nullopt},
      {"switch with trailing blank", {sw + " ", "--source", "a", "--target", "b", "--backup", "c",
                                      "--log", "d"}, std::nullopt},
      {"switch as second argument", {"x", sw, "--source", "a", "--target", "b", "--backup", "c",
                                     "--log", "d"}, std::nullopt},
      {"four pairs", {sw, "--source", "a", "--target", "b", "--backup", "c", "--log", "d"},
       paths("a", "b", "c", "d")},
      {"any order", {sw, "--log", "d", "--backup", "c", "--source", "a", "--target", "b"},
       paths("a", "b", "c", "d")},
      {"repeated flag keeps the last value",
       {sw, "--source", "a", "--target", "b", "--source", "z", "--backup", "c", "--log", "d"},
       paths("z", "b", "c", "d")},
      {"lone trailing flag is dropped",
       {sw, "--source", "a", "--target", "b", "--backup", "c", "--log", "d", "--extra"},
       paths("a", "b", "c", "d")},
      // The unknown flag swallows "--source"; everything after pairs up shifted by one.
      {"unknown flag shifts the pairing",
       {sw, "--verbose", "--source", "a", "--target", "b", "--backup", "c", "--log", "d"},
       std::nullopt},
      {"unknown flag with its value is skipped",
       {sw, "--verbose", "1", "--source", "a", "--target", "b", "--backup", "c", "--log", "d"},
       paths("a", "b", "c", "d")},
      {"three of four pairs", {sw, "--source", "a", "--target", "b", "--backup", "c"}, std::nullopt},
      {"flag-like value is taken as the value",
       {sw, "--source", "--target", "--backup", "c", "--log", "d", "--target", "b"},
       paths("--target", "b", "c", "d")},
      {"empty value is kept", {sw, "--source", "", "--target", "b", "--backup", "c", "--log", "d"},
       paths("", "b", "c", "d")},
      {"bytes that are not UTF-8 pass unchanged",
       {sw, "--source", "\xff\xfe", "--target", "b", "--backup", "c", "--log", "d"},
       paths("\xff\xfe", "b", "c", "d")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse_update_switch(c.args);
    // A mismatch in presence ends the whole test, because ASSERT returns from the test body, so
    // the field checks below never dereference an empty expected value.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    // Each field is compared on its own, so a failure names the path that differs and the test
    // needs no equality operator for UpdateHelperArgs.
    EXPECT_EQ(got->source, c.expected->source);
    EXPECT_EQ(got->target, c.expected->target);
    EXPECT_EQ(got->backup, c.expected->backup);
    EXPECT_EQ(got->log, c.expected->log);
  }
}

}  // namespace
}  // namespace quenvar
