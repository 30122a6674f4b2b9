/*
 * Maps the player's optional strategy text to a ModpackUpdateStrategy, with Balanced as the
 * fallback for anything unmatched.
 */
#include "vornic-packs/update_strategy.h"

#include <string>

#include "vornic-core/text.h"

namespace vornic::packs {

ModpackUpdateStrategy parse_update_strategy(std::optional<std::string_view> text) {
  if (!text) return ModpackUpdateStrategy::Balanced;
  // For example, " Overwrite " matches Overwrite, while a misspelling such as "overwrites"
  // silently becomes Balanced.
  const std::string t = core::ascii_lower(core::trim_ascii(*text));
  if (t == "conservative") return ModpackUpdateStrategy::Conservative;
  if (t == "overwrite") return ModpackUpdateStrategy::Overwrite;
  return ModpackUpdateStrategy::Balanced;
}

}  // namespace vornic::packs
