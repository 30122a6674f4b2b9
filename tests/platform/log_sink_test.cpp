#include "platform/log_sink.h"

#include <gtest/gtest.h>

namespace vornic::platform {
namespace {

TEST(LogQuoted, EscapesWhatCouldBreakTheLineOrTheQuotes) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view quoted;
  };
  const Case cases[] = {
      {"plain", "Pack One", R"("Pack One")"},
      {"empty", "", R"("")"},
      {"quote", R"(a"b)", R"("a\"b")"},
      {"backslash", R"(C:\x)", R"("C:\\x")"},
      {"line breaks and tab", "a\nb\rc\td", R"("a\nb\rc\td")"},
      // Other control characters show as their code point, so a terminal escape stays inert.
      {"escape", "\x1b[31m", R"("\u{1b}[31m")"},
      {"nul", std::string_view("a\0b", 3), R"("a\u{0}b")"},
      {"delete", "\x7f", R"("\u{7f}")"},
      // UTF-8 bytes are text, not control characters.
      {"utf-8", "收藏 é", "\"收藏 é\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(log_quoted(c.text), c.quoted);
  }
}

}  // namespace
}  // namespace vornic::platform
