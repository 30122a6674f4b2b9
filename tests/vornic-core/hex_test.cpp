#include "vornic-core/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vornic::core {
namespace {

TEST(HexDigitValue, BothCasesAndNothingElse) {
  struct Case {
    char c;
    int value;
  } cases[] = {
      {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
      {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xC0', -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(hex_digit_value(c.c), c.value);
  }
}

// Two digits a byte, high half first, zero-padded, in the case asked for.
TEST(HexEncode, TwoDigitsPerByteInEitherCase) {
  struct Case {
    std::string_view name;
    std::vector<unsigned char> bytes;
    std::string_view lower;
    std::string_view upper;
  } cases[] = {
      {"empty", {}, "", ""},
      {"zero and small values padded", {0x00, 0x01, 0x0A, 0x0F}, "00010a0f", "00010A0F"},
      {"high half only", {0x10, 0xA0, 0xF0}, "10a0f0", "10A0F0"},
      {"every digit", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, "0123456789abcdef", "0123456789ABCDEF"},
      {"top byte", {0xFF}, "ff", "FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex_encode(c.bytes, HexCase::Lower), c.lower);
    EXPECT_EQ(hex_encode(c.bytes, HexCase::Upper), c.upper);
    std::string appended = "%";
    for (unsigned char b : c.bytes) append_hex_byte(appended, b, HexCase::Upper);
    EXPECT_EQ(appended, "%" + std::string(c.upper));
  }
}

TEST(HexDigit, OneDigitOfTheLowFourBits) {
  struct Case {
    unsigned value;
    char lower;
    char upper;
  } cases[] = {{0, '0', '0'}, {9, '9', '9'}, {10, 'a', 'A'}, {15, 'f', 'F'}, {0x1F, 'f', 'F'}, {0x30, '0', '0'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(hex_digit(c.value, HexCase::Lower), c.lower);
    EXPECT_EQ(hex_digit(c.value, HexCase::Upper), c.upper);
  }
}

}  // namespace
}  // namespace vornic::core
