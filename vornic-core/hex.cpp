#include "vornic-core/hex.h"

namespace vornic::core {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char hex_digit(unsigned value, HexCase letter_case) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  return (letter_case == HexCase::Lower ? kLower : kUpper)[value & 0xF];
}

void append_hex_byte(std::string& out, unsigned char byte, HexCase letter_case) {
  out += hex_digit(byte >> 4, letter_case);
  out += hex_digit(byte, letter_case);
}

std::string hex_encode(std::span<const unsigned char> bytes, HexCase letter_case) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) append_hex_byte(out, byte, letter_case);
  return out;
}

}  // namespace vornic::core
