// Domain to ASCII for URL hosts. libidn2 does the UTS #46 mapping and the punycode of labels
// that need it; ASCII labels skip it because the standard only lower-cases them and libidn2
// would apply DNS rules (hyphen positions, label length) that URLs do not have.

#include <idn2.h>

#include <cstdlib>

#include "vornic-core/internal/url_host.h"

namespace vornic::core::url_detail {
namespace {

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// Length of a label separator at `i`: the full stop and the three UTS #46 maps to it
// (ideographic, fullwidth and halfwidth ideographic full stops), else 0.
std::size_t separator_length(std::string_view s, std::size_t i) {
  if (s[i] == '.') return 1;
  std::string_view rest = s.substr(i);
  for (std::string_view dot : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
    if (rest.starts_with(dot)) return dot.size();
  }
  return 0;
}

std::optional<std::string> label_to_ascii(std::string_view label) {
  if (is_ascii(label) && !starts_with_ace_prefix(label)) {
    std::string out(label);
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  std::string input(label);  // libidn2 wants a terminated string
  if (input.find('\0') != std::string::npos) return std::nullopt;
  uint8_t* output = nullptr;
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()), &output,
                          IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK) {
    idn2_free(output);
    return std::nullopt;
  }
  std::string out(reinterpret_cast<const char*>(output));
  idn2_free(output);
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= domain.size();) {
    std::size_t sep = i < domain.size() ? separator_length(domain, i) : 1;
    if (sep == 0) {
      ++i;
      continue;
    }
    auto label = label_to_ascii(domain.substr(start, i - start));
    if (!label) return std::nullopt;
    out += *label;
    if (i < domain.size()) out += '.';
    i += sep;
    start = i;
  }
  return out;
}

}  // namespace vornic::core::url_detail
