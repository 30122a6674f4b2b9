#pragma once
// The strategy a player chose for updating an installed pack in place: which of the pack's files
// an update replaces or removes (update_merge.h says how each decides).

#include <optional>
#include <string_view>

namespace vornic::packs {

enum class ModpackUpdateStrategy { Balanced, Conservative, Overwrite };

// Trimmed and lower-cased: "conservative", "overwrite"; anything else (or none) is balanced.
ModpackUpdateStrategy parse_update_strategy(std::optional<std::string_view> text);

}  // namespace vornic::packs
