#include "vornic-core/utf8.h"

namespace vornic::core {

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

// The sequence at the front of some bytes: how many bytes it takes, and whether they are a
// well-formed character or one maximal malformed subpart.
struct Sequence {
  std::size_t length = 1;
  bool valid = true;
};

// What a lead byte starts: how many continuation bytes follow and the range the first of them
// must fall in (which rules out overlong forms, surrogates and code points past U+10FFFF).
struct Lead {
  std::size_t continuation = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  bool valid = false;
};

Lead read_lead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, true};
  if (b >= 0xE0 && b <= 0xEF) return {2, b == 0xE0 ? 0xA0u : 0x80u, b == 0xED ? 0x9Fu : 0xBFu, true};
  if (b >= 0xF0 && b <= 0xF4) return {3, b == 0xF0 ? 0x90u : 0x80u, b == 0xF4 ? 0x8Fu : 0xBFu, true};
  return {};
}

Sequence next_sequence(std::string_view bytes) {
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) return {1, true};
  const Lead lead = read_lead(b0);
  if (!lead.valid) return {1, false};
  std::size_t seen = 0;
  // A byte that does not continue the sequence ends it and is read afresh.
  while (seen < lead.continuation && 1 + seen < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[1 + seen]);
    const unsigned lower = seen == 0 ? lead.lower : 0x80;
    const unsigned upper = seen == 0 ? lead.upper : 0xBF;
    if (c < lower || c > upper) break;
    ++seen;
  }
  return {1 + seen, seen == lead.continuation};
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes, bool& had_error) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Sequence s = next_sequence(bytes);
    if (s.valid) {
      out.append(bytes.substr(0, s.length));
    } else {
      had_error = true;
      out.append("\xEF\xBF\xBD");
    }
    bytes.remove_prefix(s.length);
  }
  return out;
}

std::string lossy_utf8(std::string_view bytes) {
  bool had_error = false;
  return decode_utf8_lossy(bytes, had_error);
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const Sequence s = next_sequence(bytes);
    if (!s.valid) return false;
    bytes.remove_prefix(s.length);
  }
  return true;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace vornic::core
