#include "vornic-core/internal/utf8.h"

namespace vornic::core::internal {

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// What a lead byte starts: how many continuation bytes follow and the range the first of them
// must fall in (which rules out overlong forms, surrogates and code points past U+10FFFF).
struct Lead {
  int continuation = -1;  // -1: not a lead byte
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  char32_t bits = 0;
};

Lead read_lead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, static_cast<char32_t>(b & 0x1F)};
  if (b >= 0xE0 && b <= 0xEF) {
    return {2, b == 0xE0 ? 0xA0u : 0x80u, b == 0xED ? 0x9Fu : 0xBFu, static_cast<char32_t>(b & 0x0F)};
  }
  if (b >= 0xF0 && b <= 0xF4) {
    return {3, b == 0xF0 ? 0x90u : 0x80u, b == 0xF4 ? 0x8Fu : 0xBFu, static_cast<char32_t>(b & 0x07)};
  }
  return {};
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes, bool& had_error) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i++]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    const Lead lead = read_lead(b);
    char32_t cp = lead.bits;
    int seen = 0;
    // A byte that does not continue the sequence ends it and is read afresh.
    while (seen < lead.continuation && i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      const unsigned lower = seen == 0 ? lead.lower : 0x80;
      const unsigned upper = seen == 0 ? lead.upper : 0xBF;
      if (c < lower || c > upper) break;
      cp = (cp << 6) | (c & 0x3F);
      ++seen;
      ++i;
    }
    if (lead.continuation < 0 || seen < lead.continuation) {
      had_error = true;
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, cp);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  bool had_error = false;
  decode_utf8_lossy(bytes, had_error);
  return !had_error;
}

}  // namespace vornic::core::internal
