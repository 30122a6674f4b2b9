// Percent-encoding and decoding for the URL parser.

#include "vornic-core/internal/url_text.h"

namespace vornic::core::url_detail {
bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c <= 0x1F || c > 0x7E) return true;
  if (set == EncodeSet::C0Control) return false;
  if (set == EncodeSet::Fragment) {
    return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  }
  if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') return true;
  switch (set) {
    case EncodeSet::Query:
      return false;
    case EncodeSet::SpecialQuery:
      return c == '\'';
    case EncodeSet::Path:
      return c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return c == '?' || c == '`' || c == '{' || c == '}' || c == '/' || c == ':' || c == ';' ||
             c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
    default:
      return false;
  }
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set) {
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (in_encode_set(c, set)) {
      append_percent_escaped(out, c);
    } else {
      out += ch;
    }
  }
}

}  // namespace vornic::core::url_detail
