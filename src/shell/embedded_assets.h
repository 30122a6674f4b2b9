#pragma once
// The web front end embedded in the executable: each file Brotli-compressed and keyed by its URL
// path, with the SHA-256 hashes of its scripts that the page policy admits. A build-time
// generator writes the table from the front end's build output.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenvar {

struct EmbeddedAsset {
  std::string_view path;  // URL path with its leading "/", e.g. "/index.html"
  std::span<const std::uint8_t> brotli;
  std::size_t decoded_size = 0;
};

// Hashes of the inline script elements of one page, each written "'sha256-<base64>'".
struct PageScriptHashes {
  std::string_view page;  // URL path of the page
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssetTable {
  std::span<const EmbeddedAsset> assets;  // sorted by path
  std::span<const std::string_view> global_script_hashes;  // one per script file
  std::span<const PageScriptHashes> page_script_hashes;

  const EmbeddedAsset* find(std::string_view path) const;
  std::span<const std::string_view> hashes_of_page(std::string_view path) const;
};

// Decodes one stored Brotli stream; nothing when the stream is damaged.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream,
                                         std::size_t size_hint);

}  // namespace quenvar
