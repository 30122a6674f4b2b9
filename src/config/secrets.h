#pragma once
// Secrets of the configuration (the accounts' access tokens, the CurseForge API key) never reach
// the page in clear: results carry a placeholder, and a document saved back from the page keeps
// the stored secret wherever it holds the placeholder or nothing.

#include <optional>
#include <string_view>

#include "src/config/app_config.h"

namespace quenvar {

inline constexpr std::string_view kRedactedSecret = "********";

// Replaces every non-empty secret by kRedactedSecret.
AppConfig redact_secrets(AppConfig config);

// For each secret of `incoming` that is absent, empty or kRedactedSecret: the stored value (an
// account is matched by `id`), or none when nothing is stored, so the placeholder itself is
// never saved.
void keep_stored_secrets(AppConfig& incoming, const std::optional<AppConfig>& stored);

}  // namespace quenvar
