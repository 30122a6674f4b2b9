/*
 * Maps a requested path to an embedded asset, decodes it and attaches a content type. For pages,
 * it also fills in nonces and composes the page's security policy. The lookup tries three name
 * forms before falling back to the index page.
 */
#include "src/shell/asset_server.h"

#include "vornic-core/percent_encoding.h"

namespace quenvar {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

const EmbeddedAsset* lookup(const EmbeddedAssetTable& table, const std::string& name,
                            std::string& found) {
  // For name "settings", this tries "/settings", "/settings.html" and "/settings/index.html". The
  // name is recorded without the slash.
  for (const char* suffix : {"", ".html", "/index.html"}) {
    std::string candidate = name + suffix;
    if (const EmbeddedAsset* a = table.find("/" + candidate)) {
      found = candidate;
      return a;
    }
  }
  found = "index.html";
  // The fallback lets unknown routes load the application page; if the table has no "/index.html",
  // the result is null.
  return table.find("/index.html");
}

// The content type by extension; unknown extensions are "application/octet-stream".
std::string content_type_for(std::string_view name) {
  struct Type {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},      {".css", "text/css"},        {".js", "text/javascript"},
      {".png", "image/png"},       {".svg", "image/svg+xml"},   {".ttf", "font/ttf"},
      {".json", "application/json"}, {".ico", "image/x-icon"}, {".woff2", "font/woff2"},
  };
  for (const Type& t : kTypes) {
    // The first matching extension in table order wins; for example, "app.min.js" is
    // "text/javascript".
    if (ends_with(name, t.extension)) return std::string(t.type);
  }
  return "application/octet-stream";
}

}  // namespace

std::optional<AssetResponse> serve_asset(const EmbeddedAssetTable& table,
                                         const ContentPolicy& base_policy, std::string_view path,
                                         const NonceSource& nonce) {
  // One trailing slash is dropped before decoding, so "/docs/" looks up "docs/index.html" among
  // its candidates.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string name = vornic::core::percent_decode(path);
  if (name.empty()) {
    name = "index.html";
  } else if (name.front() == '/') {
    name.erase(0, 1);
  }
  AssetResponse response;
  const EmbeddedAsset* asset = lookup(table, name, response.name);
  if (!asset) return std::nullopt;
  std::optional<std::string> body = brotli_decode(asset->brotli, asset->decoded_size);
  if (!body) return std::nullopt;
  response.body = std::move(*body);
  // The type follows the asset that answered rather than the request, so a fallback page is served
  // as "text/html".
  response.content_type = content_type_for(response.name);
  if (ends_with(response.name, ".html")) {
    ContentPolicy policy =
        compose_page_policy(base_policy, response.body, table.global_script_hashes,
                            table.hashes_of_page("/" + response.name), nonce);
    response.content_security_policy = write_policy(policy);
  }
  return response;
}

}  // namespace quenvar
