#pragma once
// Hiding secrets (keys, client ids, tokens) in texts that quote a server: a server may echo a
// secret in another letter case, JSON-escaped or percent-encoded, so each is matched in every
// one of those forms, and a longer secret before a shorter one it contains, so no part is left.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vornic::core {

inline constexpr std::string_view kRedactedSecret = "********";
// Shorter values are not searched for: hiding every "a" in a text hides nothing and garbles it.
inline constexpr std::size_t kShortestRedactedSecret = 8;

// `text` with every written form of each secret replaced by kRedactedSecret. A byte of a secret
// matches itself in either case, its "%XX" escape (either case of hex digits), its JSON escape
// ("\/", "\"", "\\", "\u00XX"), and for a space "+".
std::string redact_secrets(std::string_view text, std::span<const std::string> secrets);

}  // namespace vornic::core
