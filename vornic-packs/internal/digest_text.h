#pragma once
// An expected digest as pack documents and callers give it, made comparable with the lower-case
// hex the hashers produce. Only this library includes it.

#include <string>
#include <string_view>

#include "vornic-core/text.h"

namespace vornic::packs::internal {

// `text` without surrounding white space, letters lower-cased.
inline std::string normalized_digest(std::string_view text) {
  return vornic::core::ascii_lower(vornic::core::trim_ascii(text));
}

}  // namespace vornic::packs::internal
