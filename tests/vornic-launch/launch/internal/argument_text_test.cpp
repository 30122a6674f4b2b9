/*
 * Checks that quoted_list joins items as ["a", "b"] with the text inside the quotes left raw,
 * while escaped_quoted_list also backslash-escapes quotes and backslashes. An empty list gives []
 * and an empty item gives "".
 */
#include "vornic-launch/launch/internal/argument_text.h"

#include <gtest/gtest.h>

namespace vornic::launch::internal {
namespace {

TEST(ArgumentText, QuotedListsEscapeOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::vector<std::string> items;
    std::string plain;
    std::string escaped;
  } cases[] = {
      {"empty", {}, "[]", "[]"},
      {"one item", {"/a/b.jar"}, R"(["/a/b.jar"])", R"(["/a/b.jar"])"},
      {"two items", {"-p", "x"}, R"(["-p", "x"])", R"(["-p", "x"])"},
      {"quote and backslash", {R"(a"b\c)"}, R"(["a"b\c"])", R"(["a\"b\\c"])"},
      {"empty item", {""}, R"([""])", R"([""])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoted_list(c.items), c.plain);
    EXPECT_EQ(escaped_quoted_list(c.items), c.escaped);
  }
}

}  // namespace
}  // namespace vornic::launch::internal
