#include "vornic-core/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vornic::core {
namespace {

constexpr std::string_view R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, OneReplacementPerMaximalMalformedSubpart) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string text;
    bool valid;
  } cases[] = {
      {"ascii", "abc", "abc", true},
      {"two, three and four byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"empty", "", "", true},
      {"E0 A0 then an ASCII letter: one subpart", "\xE0\xA0" "A", std::string(R) + "A", false},
      {"four byte lead cut short by ASCII", "\xF0\x9F" "A", std::string(R) + "A", false},
      {"truncated at the end", "x\xF0\x9F\x98", "x" + std::string(R), false},
      {"lone continuation bytes each count", "\x80\xBF", std::string(R) + std::string(R), false},
      {"overlong two byte form", "\xC0\xAF", std::string(R) + std::string(R), false},
      {"overlong three byte form", "\xE0\x80\x80", std::string(R) + std::string(R) + std::string(R), false},
      {"surrogate", "\xED\xA0\x80", std::string(R) + std::string(R) + std::string(R), false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::string(R) + std::string(R) + std::string(R) + std::string(R), false},
      {"last before the surrogates, first after them", "\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80", true},
      {"noncharacters and U+10FFFF are well formed", "\xEF\xBF\xBE\xF4\x8F\xBF\xBF", "\xEF\xBF\xBE\xF4\x8F\xBF\xBF", true},
      {"never a lead byte", "\xF5\xFF", std::string(R) + std::string(R), false},
      {"lead followed by another lead", "\xC2\xC3\xA9", std::string(R) + "\xC3\xA9", false},
      // The mixed example of the Unicode standard's U+FFFD practice.
      {"mixed", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
       "a" + std::string(R) + std::string(R) + std::string(R) + "b" + std::string(R) + "c" + std::string(R) +
           std::string(R) + "d",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool had_error = false;
    EXPECT_EQ(decode_utf8_lossy(c.bytes, had_error), c.text);
    EXPECT_EQ(had_error, !c.valid);
    EXPECT_EQ(lossy_utf8(c.bytes), c.text);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

TEST(Utf8, PathTextReplacesTheMalformedBytesOfAName) {
  EXPECT_EQ(path_text(std::filesystem::path("/home/u/\xE0\xA0" "A/java")), "/home/u/" + std::string(R) + "A/java");
  EXPECT_EQ(path_text(std::filesystem::path("/opt/\xC3\xA9t\xC3\xA9")), "/opt/\xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace vornic::core
