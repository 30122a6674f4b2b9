/*
 * Tests the call key helpers: z85_encode against fixed vectors, make_call_key for its length and
 * for giving a new key on each call, and call_key_matches for exact, case-sensitive equality.
 */
#include "src/bridge/call_key.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

namespace quenvar {
namespace {

TEST(CallKey, Z85MatchesTheReferenceVectors) {
  struct Case {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
    std::string_view expected;
  };
  const Case cases[] = {
      // The example of ZeroMQ RFC 32.
      {"rfc example", {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
      {"zeros", {0, 0, 0, 0}, "00000"},
      {"all ones uses the last alphabet letters", {0xff, 0xff, 0xff, 0xff}, "%nSc0"},
      {"length not a multiple of four", {1, 2, 3}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(z85_encode(c.bytes), c.expected);
  }
}

TEST(CallKey, IsTwentyCharactersAndDiffersEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    std::string key = make_call_key();
    // Z85 turns each 4 bytes into 5 characters, so 20 characters carry 16 bytes.
    EXPECT_EQ(key.size(), 20u);
    keys.insert(key);
  }
  // Eight draws must give eight distinct keys.
  EXPECT_EQ(keys.size(), 8u);
}

TEST(CallKey, MatchesOnlyTheExactKey) {
  EXPECT_TRUE(call_key_matches("abcdefghij0123456789", "abcdefghij0123456789"));
  EXPECT_FALSE(call_key_matches("abcdefghij012345678", "abcdefghij0123456789"));
  EXPECT_FALSE(call_key_matches("", "abcdefghij0123456789"));
  EXPECT_FALSE(call_key_matches("Abcdefghij0123456789", "abcdefghij0123456789"));
}

}  // namespace
}  // namespace quenvar
