#include "src/config/internal/text.h"

#include "vornic-core/text.h"

namespace quenvar::config_internal {

std::string_view trim(std::string_view text VORNIC_LIFETIMEBOUND) { return vornic::core::trim_unicode(text); }

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace quenvar::config_internal
