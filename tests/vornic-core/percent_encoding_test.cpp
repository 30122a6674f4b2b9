#include "vornic-core/percent_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vornic::core {
namespace {

// The texts the URL parser, the page's asset names and the CurseForge link reader decoded before
// they shared one decoder.
TEST(PercentDecode, EscapesDecodedOthersKept) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string percent;
    std::string form;
  } cases[] = {
      {"plain", "index.html", "index.html", "index.html"},
      {"upper and lower hex", "%E6%a8%A1", "\xE6\xA8\xA1", "\xE6\xA8\xA1"},
      {"escape at the very end", "a%41", "aA", "aA"},
      {"one digit short at the end", "a%4", "a%4", "a%4"},
      {"a lone percent", "%", "%", "%"},
      {"not hex", "%zz%4g", "%zz%4g", "%zz%4g"},
      {"a percent before an escape", "%%41", "%A", "%A"},
      {"plus is a space only in forms", "a+b%2B", "a+b+", "a b+"},
      {"escaped NUL and high byte", std::string_view("%00%ff", 6), std::string("\0\xFF", 2), std::string("\0\xFF", 2)},
      {"decoded once", "%2541", "%41", "%41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(percent_decode(c.text), c.percent);
    EXPECT_EQ(form_decode(c.text), c.form);
  }
}

// The bytes the CurseForge search and the sign-in forms sent before they shared one encoder, and
// those the DLC list's address and the CurseForge file addresses carried before they shared
// theirs: only the form encoding keeps "*" and writes a space as "+", only the other keeps "~".
TEST(FormEncode, KeptBytesSpaceAndUpperCaseEscapes) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view encoded;
    std::string_view unreserved;
  } cases[] = {
      {"letters, digits and *-._ stay", "Az09*-._", "Az09*-._", "Az09%2A-._"},
      {"space", "all the mods", "all+the+mods", "all%20the%20mods"},
      {"reserved characters", "a/b?c=d&e+f~g", "a%2Fb%3Fc%3Dd%26e%2Bf%7Eg", "a%2Fb%3Fc%3Dd%26e%2Bf~g"},
      {"UTF-8 bytes each escaped", "\xE6\xA8\xA1", "%E6%A8%A1", "%E6%A8%A1"},
      {"controls", "\t\n", "%09%0A", "%09%0A"},
      {"empty", "", "", ""},
      {"more reserved characters and a percent", "#:@!%41", "%23%3A%40%21%2541", "%23%3A%40%21%2541"},
      {"NUL, DEL and the top byte", std::string_view("\0\x01\x7F\xFF", 4), "%00%01%7F%FF", "%00%01%7F%FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(form_encode(c.text), c.encoded);
    std::string appended = "x=";
    append_form_encoded(appended, c.text);
    EXPECT_EQ(appended, "x=" + std::string(c.encoded));
    EXPECT_EQ(percent_encode_unreserved(c.text), c.unreserved);
  }
}

}  // namespace
}  // namespace vornic::core
