#include "src/config/internal/text.h"

#include "vornic-core/text.h"

namespace quenvar::config_internal {

std::string_view trim(std::string_view text VORNIC_LIFETIMEBOUND) { return vornic::core::trim_unicode(text); }

bool is_blank(std::string_view text) { return trim(text).empty(); }

}  // namespace quenvar::config_internal
