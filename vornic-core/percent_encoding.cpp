#include "vornic-core/percent_encoding.h"

#include "vornic-core/hex.h"

namespace vornic::core {
namespace {

// Appends the byte of the %XX at `text[i]` and returns true, or returns false when `text[i]` does
// not start one.
bool append_percent_escape(std::string& out, std::string_view text, std::size_t i) {
  if (text[i] != '%' || i + 2 >= text.size()) return false;
  const int high = hex_digit_value(text[i + 1]);
  const int low = hex_digit_value(text[i + 2]);
  if (high < 0 || low < 0) return false;
  out += static_cast<char>(high * 16 + low);
  return true;
}

std::string percent_decode_as(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (plus_is_space && text[i] == '+') {
      out += ' ';
    } else if (append_percent_escape(out, text, i)) {
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string percent_decode(std::string_view text) { return percent_decode_as(text, false); }

std::string form_decode(std::string_view text) { return percent_decode_as(text, true); }

void append_form_encoded(std::string& out, std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                      c == '-' || c == '.' || c == '_';
    if (kept) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      append_percent_escaped(out, c);
    }
  }
}

std::string form_encode(std::string_view text) {
  std::string out;
  append_form_encoded(out, text);
  return out;
}

void append_percent_escaped(std::string& out, unsigned char byte) {
  out += '%';
  append_hex_byte(out, byte, HexCase::Upper);
}

std::string percent_encode_unreserved(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      append_percent_escaped(out, c);
    }
  }
  return out;
}

}  // namespace vornic::core
