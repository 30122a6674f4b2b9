/*
 * Checks decode_zip_entry_name against a table of raw entry-name bytes and the UTF-8 text each
 * should become. ASCII and valid UTF-8 pass through unchanged. Bytes that are not UTF-8 are read
 * as GBK or GB18030, and as windows-1252 when that fails. A byte-order mark selects UTF-16, and an
 * encoding that breaks after its mark falls back to replacement characters.
 */
#include "vornic-core/archive/zip_entry_name.h"

#include <gtest/gtest.h>

#include <string>

namespace vornic::core {
namespace {

TEST(ZipEntryName, DecodingCases) {
  struct Case {
    std::string_view name;
    std::string raw;
    std::string expected;
  };
  const Case cases[] = {
      {"ASCII", "mods/a.jar", "mods/a.jar"},
      {"valid UTF-8 unchanged", "模组/测试.txt", "模组/测试.txt"},
      {"UTF-8 byte-order mark kept when valid", "\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"},
      // Neither is UTF-8, so both read as GBK.
      {"overlong slash", "\xC0\xAF", "蜡"},
      {"encoded surrogate", "\xED\xA0\x80", "頎€"},
      // "中文/测试.txt" in GBK
      {"GBK", "\xD6\xD0\xCE\xC4/\xB2\xE2\xCA\xD4.txt", "中文/测试.txt"},
      {"GBK lone 0x80 is the euro sign", "\x80" "5", "€5"},
      {"GB18030 four-byte sequence", "\x81\x30\x81\x30", "\xC2\x80"},
      // 0xE9 at the end opens a GBK pair that never closes
      {"windows-1252 when GBK fails", "caf\xE9", "café"},
      {"windows-1252 high table", "\x93q\x94\xFF", "“q”ÿ"},
      {"windows-1252 undefined slots are C1 controls", "\x81\xFF", "\xC2\x81ÿ"},
      {"UTF-16LE selected by its mark", std::string("\xFF\xFE" "a\0b\0", 6), "ab"},
      {"UTF-16BE selected by its mark", std::string("\xFE\xFF" "\0a\0b", 6), "ab"},
      {"UTF-16 surrogate pair", std::string("\xFF\xFE" "\x3D\xD8\x00\xDE", 6), "😀"},
      {"unpaired surrogate falls back to replacement", std::string("\xFF\xFE" "\x3D\xD8", 4),
       "\xEF\xBF\xBD\xEF\xBF\xBD" "=\xEF\xBF\xBD"},
      {"broken UTF-16 falls back to replacement", "\xFF\xFE" "a", "\xEF\xBF\xBD\xEF\xBF\xBD" "a"},
      {"UTF-8 mark with malformed rest", "\xEF\xBB\xBF\xFF", "\xEF\xBB\xBF\xEF\xBF\xBD"},
  };
  // Each row runs under SCOPED_TRACE with its name, so a failure reports which case it came from.
  // EXPECT_EQ does not stop the test, so the remaining rows still run after a mismatch.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_zip_entry_name(c.raw), c.expected);
  }
}

}  // namespace
}  // namespace vornic::core
