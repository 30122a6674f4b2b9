#include "vornic-auth/offline.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

#include "vornic-core/hex.h"
#include "vornic-core/sha.h"

namespace vornic::auth {

namespace {

// Alphanumeric as the name rule means it: wider than u_isalnum, which refuses "²" (No) and
// combining vowel signs such as "ा" (Alphabetic but Mc).
bool is_name_character(UChar32 c) {
  if (c == '_') return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool has_only_name_characters(std::string_view name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !is_name_character(c)) return false;  // malformed UTF-8 counts as a bad character
  }
  return true;
}

}  // namespace

Result<SignedInProfile> authenticate_offline(std::string_view name) {
  if (name.empty()) return fail(ErrorKind::InvalidCredentials);
  if (name.size() < 3 || name.size() > 16) {
    return fail(ErrorKind::Custom, "Username must be between 3 and 16 characters");
  }
  if (!has_only_name_characters(name)) {
    return fail(ErrorKind::Custom, "Username can only contain letters, numbers, and underscores");
  }
  return SignedInProfile{std::string(name), offline_uuid(name), std::nullopt};
}

std::string offline_uuid(std::string_view name) {
  std::string hex = core::sha_hex(core::DigestKind::Sha1, "OfflinePlayer:" + std::string(name));
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < b.size(); ++i) {
    b[i] = static_cast<std::uint8_t>(core::hex_digit_value(hex[2 * i]) * 16 + core::hex_digit_value(hex[2 * i + 1]));
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x50);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    core::append_hex_byte(out, b[i], core::HexCase::Lower);
  }
  return out;
}

}  // namespace vornic::auth
