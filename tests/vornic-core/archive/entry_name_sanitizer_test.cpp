/*
 * Runs sanitize_entry_name_piece, which cleans one piece of an archive entry's path, over a table
 * of inputs and the piece expected back. It drops characters Windows forbids in names, as well as
 * control characters, and turns dot-only and reserved device names into an empty piece. It trims
 * trailing dots and blanks but keeps leading ones, and cuts to 255 bytes without splitting a UTF-8
 * character.
 */
#include "vornic-core/archive/entry_name_sanitizer.h"

#include <gtest/gtest.h>

#include <string>

namespace vornic::core {
namespace {

TEST(ExtractNamePiece, CleaningCases) {
  struct Case {
    std::string_view name;
    std::string piece;
    std::string expected;
  };
  // 300 bytes, 45 past the cut.
  const std::string letters300(300, 'a');
  // 254 ASCII bytes then a three-byte character that would end at byte 257
  const std::string straddling = std::string(254, 'b').append("中");
  const Case cases[] = {
      {"plain", "java", "java"},
      {"forbidden characters removed", "a?b*c<d>e|f\"g:h", "abcdefgh"},
      {"drive colon removed", "C:", "C"},
      {"dot", ".", ""},
      {"parent", "..", ""},
      {"dots only", "....", ""},
      {"control characters removed", std::string("a\x01\x1f", 3) + "b\xC2\x85" "c", "abc"},
      {"reserved name", "AUX", ""},
      {"reserved name with extension", "con.txt", ""},
      {"reserved numbered name", "lpt1.dll", ""},
      {"reserved prefix is not reserved", "console.txt", "console.txt"},
      {"two-digit port is not reserved", "com10", "com10"},
      {"trailing dot dropped", "bin.", "bin"},
      {"trailing dots and blanks dropped", "lib . .", "lib"},
      {"leading blank kept", " x", " x"},
      {"cut to 255 bytes", letters300, std::string(255, 'a')},
      {"cut before a straddling character", straddling, std::string(254, 'b')},
      {"non-ASCII kept", "测试", "测试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_entry_name_piece(c.piece), c.expected);
  }
}

}  // namespace
}  // namespace vornic::core
