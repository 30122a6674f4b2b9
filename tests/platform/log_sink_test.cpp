#include "platform/log_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vornic::platform {
namespace {

TEST(LogSink, EscapesControlCharactersAndKeepsText) {
  struct Case {
    std::string_view name;
    std::string_view line;
    std::string_view written;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"plain Chinese text and a path", "开始离线登录，用户名: 史蒂夫 /home/a b/x", "开始离线登录，用户名: 史蒂夫 /home/a b/x"},
      {"a name that forges a second line", "用户名: Steve\n[MODPACK] 更新完成", "用户名: Steve\\n[MODPACK] 更新完成"},
      {"carriage return overwrites the line on a terminal", "ok\rfake", "ok\\rfake"},
      {"tab", "a\tb", "a\\tb"},
      {"terminal escape sequence", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"NUL and DEL", "a\0b\x7f"sv, "a\\x00b\\x7f"},
      {"C1 control written as UTF-8 (U+009B)", "a\xc2\x9b" "31m", "a\\u009b31m"},
      {"Latin-1 letter next to the C1 range stays", "caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},
      {"backslash text stays as written", R"(C:\Users\n)", R"(C:\Users\n)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escape_log_line(c.line), c.written);
  }
}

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
