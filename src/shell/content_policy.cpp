/*
 * Gives each served page a fresh policy. Placeholder tokens in the page text are replaced by
 * random nonces, and those nonces plus script hashes are appended to copies of the base
 * directives. write_policy serializes the result for the response header.
 */
#include "src/shell/content_policy.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "src/bridge/call_key.h"

namespace quenvar {
namespace {

// Puts a fresh nonce in place of every occurrence of `token`, in text order.
std::vector<std::uint64_t> fill_nonces(std::string& page, std::string_view token,
                                       const NonceSource& nonce) {
  std::vector<std::uint64_t> drawn;
  std::size_t at = 0;
  // The search resumes after the inserted digits, so no text that was just inserted is searched
  // again.
  while ((at = page.find(token, at)) != std::string::npos) {
    std::uint64_t n = nonce();
    std::string text = std::to_string(n);
    page.replace(at, token.size(), text);
    at += text.size();
    drawn.push_back(n);
  }
  return drawn;
}

// Returns the named directive, appending an empty one at the end when it is absent. The reference
// is valid until the policy grows again.
PolicyDirective& directive(ContentPolicy& policy, std::string_view name) {
  for (PolicyDirective& d : policy) {
    if (d.name == name) return d;
  }
  policy.push_back({std::string(name), {}});
  return policy.back();
}

void add_sources(ContentPolicy& policy, std::string_view name,
                 const std::vector<std::uint64_t>& nonces,
                 std::span<const std::string_view> global_hashes,
                 std::span<const std::string_view> page_hashes) {
  // With nothing to add, no directive is created, so the base policy is left untouched.
  if (nonces.empty() && global_hashes.empty() && page_hashes.empty()) return;
  PolicyDirective& d = directive(policy, name);
  // A created script-src stops default-src from covering scripts, so 'self' is added to keep
  // same-origin script files loading.
  if (std::find(d.sources.begin(), d.sources.end(), "'self'") == d.sources.end()) {
    d.sources.emplace_back("'self'");
  }
  for (std::uint64_t n : nonces) d.sources.push_back("'nonce-" + std::to_string(n) + "'");
  for (std::string_view h : global_hashes) d.sources.emplace_back(h);
  for (std::string_view h : page_hashes) d.sources.emplace_back(h);
}

}  // namespace

std::uint64_t random_nonce() {
  std::array<std::uint8_t, 8> bytes{};
  // Failing to read random bytes aborts the process, since there is no fallback value.
  if (!fill_random(bytes)) {
    std::fputs("[ERROR] the system random generator cannot be read\n", stderr);
    std::abort();
  }
  std::uint64_t n = 0;
  // Bytes are read big-endian; 01 02 … 08 gives 0x0102030405060708.
  for (std::uint8_t b : bytes) n = (n << 8) | b;
  return n;
}

ContentPolicy compose_page_policy(const ContentPolicy& base, std::string& page,
                                  std::span<const std::string_view> global_script_hashes,
                                  std::span<const std::string_view> page_script_hashes,
                                  const NonceSource& nonce) {
  ContentPolicy policy = base;
  // Script placeholders draw their nonces before style placeholders, so the order of calls to the
  // source follows this order.
  std::vector<std::uint64_t> script_nonces = fill_nonces(page, kScriptNoncePlaceholder, nonce);
  std::vector<std::uint64_t> style_nonces = fill_nonces(page, kStyleNoncePlaceholder, nonce);
  add_sources(policy, "script-src", script_nonces, global_script_hashes, page_script_hashes);
  add_sources(policy, "style-src", style_nonces, {}, {});
  return policy;
}

std::string write_policy(const ContentPolicy& policy) {
  std::string out;
  for (const PolicyDirective& d : policy) {
    // For example, {font-src: 'self' data:} and {img-src: blob:} write "font-src 'self' data:;
    // img-src blob:".
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

}  // namespace quenvar
