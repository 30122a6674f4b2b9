/*
 * Checks an offline player name and turns it into a fixed UUID. The SHA-1 hex of "OfflinePlayer:"
 * plus the name is read back into 16 bytes, stamped with the version and variant bits, and printed
 * in 8-4-4-4-12 groups.
 */
#include "src/launch/offline_identity.h"

#include "vornic-core/sha.h"

namespace quenvar::launch {
namespace {

// ASCII must be a letter, a digit or "_"; any character beyond ASCII counts as a letter or digit
// of its script.
bool name_characters_allowed(std::string_view name) {
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Every byte of a multibyte UTF-8 sequence is 0x80 or above, so non-ASCII names pass without
    // decoding.
    if (u >= 0x80) continue;
    if (!(std::isalnum(u) || c == '_')) return false;
  }
  return true;
}

// Only maps '0'-'9' and lower-case 'a'-'f', giving 0-9 and 10-15.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

tl::expected<std::string, std::string> offline_identity_uuid(std::string_view name) {
  if (name.empty()) return tl::unexpected(std::string("认证失败: Invalid credentials"));
  // Length counts bytes, not characters, so a 6-character CJK name (18 bytes in UTF-8) is
  // rejected.
  if (name.size() < 3 || name.size() > 16) {
    return tl::unexpected(std::string("认证失败: Username must be between 3 and 16 characters"));
  }
  if (!name_characters_allowed(name)) {
    return tl::unexpected(std::string("认证失败: Username can only contain letters, numbers, and underscores"));
  }
  const std::string hex = vornic::core::sha_hex(vornic::core::DigestKind::Sha1, "OfflinePlayer:" + std::string(name));
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(hex_value(hex[2 * i]) * 16 + hex_value(hex[2 * i + 1]));
  // Keeps the low nibble of byte 6 and sets its high nibble to 5, the version; e.g. 0xA3 becomes
  // 0x53.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x50);
  // Keeps the low six bits of byte 8 and sets the top two to binary 10, the variant; e.g. 0xFF
  // becomes 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace quenvar::launch
