/*
 * Checks offline sign-in. On success, authenticate_offline returns a profile whose username is the
 * input unchanged, whose uuid is offline_uuid of that input, and which has no access token; on
 * failure its error's display_text is one of three fixed messages. The first test runs a table of
 * names through the name rules. The second pins offline_uuid to fixed strings and checks the
 * version and variant characters inside them.
 */
#include "vornic-auth/offline.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vornic::auth {
namespace {

// The bounds count bytes, not characters: five three-byte characters (15 bytes) pass, while six
// (18 bytes) fail, as do 17 ASCII bytes.
constexpr std::string_view kLengthText = "Username must be between 3 and 16 characters";
// Reached after the length check. Letters and digits here include non-ASCII ones, but emoji,
// punctuation and malformed UTF-8 still fail.
constexpr std::string_view kCharacterText = "Username can only contain letters, numbers, and underscores";

TEST(OfflineIdentity, AppliesTheNameRulesInOrder) {
  struct Case {
    std::string_view name;
    std::string input;
    std::string_view error;  // empty: accepted
  };
  // The empty input gets its own message instead of the length one, so it is told apart before the
  // length rule runs.
  const Case cases[] = {
      {"empty", "", "Invalid credentials"},
      {"two letters", "ab", kLengthText},
      {"two underscores and a letter", "__a", ""},
      {"16 bytes", "abcdefghijklmnop", ""},
      {"17 bytes", "abcdefghijklmnopq", kLengthText},
      // Length comes before characters: two blanks fail the length rule.
      {"two blanks", "  ", kLengthText},
      {"hyphen", "ab-cd", kCharacterText},
      {"inner blank", "ab cd", kCharacterText},
      {"five Chinese characters (15 bytes)", "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xE5\x95\x8A", ""},
      {"six Chinese characters (18 bytes)", "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xE5\x95\x8A\xE5\x95\x8A",
       kLengthText},
      // Wider than u_isalnum: a superscript digit (No) and a Devanagari vowel sign (Alphabetic, Mc).
      {"superscript two", "ab\xC2\xB2", ""},
      {"Devanagari with vowel sign", "\xE0\xA4\xA8\xE0\xA4\xBE\xE0\xA4\xAE", ""},
      {"roman numeral (Nl)", "\xE2\x85\xAB" "ab", ""},
      {"full-width digits (Nd)", "\xEF\xBC\x91\xEF\xBC\x92", ""},
      {"emoji", "ab\xF0\x9F\x98\x80", kCharacterText},
      {"punctuation", "abc!", kCharacterText},
      {"malformed UTF-8", "abc\xFF", kCharacterText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto profile = authenticate_offline(c.input);
    if (c.error.empty()) {
      // A failed ASSERT returns from the whole test and skips the later cases, but it keeps
      // profile-> from being used on an error.
      ASSERT_TRUE(profile) << display_text(profile.error());
      EXPECT_EQ(profile->username, c.input);
      EXPECT_EQ(profile->uuid, offline_uuid(c.input));
      EXPECT_FALSE(profile->access_token);
    } else {
      ASSERT_FALSE(profile);
      EXPECT_EQ(display_text(profile.error()), c.error);
    }
  }
}

// Fixed texts as well as the version and variant, so the digest's hex and the UUID's own hex and
// dashes can never drift.
TEST(OfflineIdentity, UuidIsTheNameBasedOneWithItsVersionAndVariant) {
  struct Case {
    std::string_view name;
    std::string_view uuid;
  } cases[] = {
      {"abc", "e9da528b-32c5-5107-a3e5-fadb0c302dab"},
      {"Steve", "1cc1131d-d8e4-5ae5-964c-4afd4f9ba6c1"},
      {"Alex", "2d4ff374-a970-5037-82c8-fae4a5bc9a47"},
      {"__a", "363d3c81-fdcd-5ce9-b169-25a4f243d1e5"},
      {"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96", "62073a4c-7508-52f9-bcb3-cba54d0bbf12"},
      {"Notch_2009", "8c4e9eaf-2eda-5472-bc9c-9e4507cfcc7f"},
      {"xxxxxxxxxxxxxxxx", "f44d4272-5a69-5136-ad67-771d6304e93c"},
      {"x", "58dbb27a-42d6-55e0-bf40-b15877cf2ed4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string uuid = offline_uuid(c.name);
    EXPECT_EQ(uuid, c.uuid);
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid[14], '5');
    // Index 14 begins the third group (8 hex, dash, 4 hex, dash) and holds the version, 5 for a
    // name-based SHA-1 UUID. Index 19 begins the fourth group, whose first digit, one of 8, 9, a
    // or b, marks the RFC 4122 variant.
    EXPECT_NE(std::string_view("89ab").find(uuid[19]), std::string_view::npos);
    EXPECT_EQ(uuid, offline_uuid(c.name)) << "the same name gives the same UUID";
  }
}

}  // namespace
}  // namespace vornic::auth
