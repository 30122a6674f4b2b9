#pragma once
// Hex digits: the value of one read, and bytes written as two digits each. Digests, offline UUIDs,
// temporary names and every %XX escape are written through this one table.

#include <span>
#include <string>

namespace vornic::core {

enum class HexCase { Lower, Upper };

// The value of one hex digit (either case), or -1 for any other byte.
int hex_digit_value(char c);

// The digit of `value` (0 to 15; higher bits are ignored).
char hex_digit(unsigned value, HexCase letter_case);

// Appends `byte` as two digits, the high half first.
void append_hex_byte(std::string& out, unsigned char byte, HexCase letter_case);

// Every byte as two digits, the high half first.
std::string hex_encode(std::span<const unsigned char> bytes, HexCase letter_case);

}  // namespace vornic::core
