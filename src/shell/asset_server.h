#pragma once
// Answers the web view's requests of the application origin from the embedded asset table.

#include <optional>
#include <string>
#include <string_view>

#include "src/shell/content_policy.h"
#include "src/shell/embedded_assets.h"

namespace quenvar {

struct AssetResponse {
  std::string name;          // the asset that answered, without the leading "/"
  std::string content_type;
  std::string body;          // decoded; nonces filled in for pages
  std::optional<std::string> content_security_policy;  // pages only
};

// Looks `path` up as the name itself, then with ".html", then with "/index.html", and falls
// back to the application page "index.html"; so every path yields a page. Pages (".html") get
// their nonces and a policy composed from `base_policy`. Nothing only when the stored stream of
// the asset found cannot be decoded.
std::optional<AssetResponse> serve_asset(const EmbeddedAssetTable& table,
                                         const ContentPolicy& base_policy, std::string_view path,
                                         const NonceSource& nonce);

}  // namespace quenvar
