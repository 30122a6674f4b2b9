#pragma once
// The page security policy and how each served page gets its own: fresh nonces in place of the
// placeholder tokens, plus the script hashes of the asset table.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar {

struct PolicyDirective {
  std::string name;                  // "script-src"
  std::vector<std::string> sources;  // in order
};
using ContentPolicy = std::vector<PolicyDirective>;

// The tokens a page writes where the shell puts a fresh nonce, e.g.
// <style nonce="__QUENVAR_STYLE_NONCE__">.
inline constexpr std::string_view kScriptNoncePlaceholder = "__QUENVAR_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__QUENVAR_STYLE_NONCE__";

// Yields one nonce: 8 random bytes read as an unsigned 64-bit number.
using NonceSource = std::function<std::uint64_t()>;
std::uint64_t random_nonce();

// Replaces every placeholder in `page` by a fresh nonce and returns the policy for it: the base
// policy with each nonce and then the global and the page's script hashes added to script-src
// (created when absent, 'self' added first when missing); likewise for style-src and style
// nonces.
ContentPolicy compose_page_policy(const ContentPolicy& base, std::string& page,
                                  std::span<const std::string_view> global_script_hashes,
                                  std::span<const std::string_view> page_script_hashes,
                                  const NonceSource& nonce);

// "name src src; name src ..."
std::string write_policy(const ContentPolicy& policy);

}  // namespace quenvar
