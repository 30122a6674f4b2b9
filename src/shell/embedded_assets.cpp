/*
 * Looks assets up in the sorted embedded table and finds a page's script hashes. It also decodes a
 * stored Brotli stream into a string that grows until the decoder finishes.
 */
#include "src/shell/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace quenvar {

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view path) const {
  // A binary search, which relies on the table being sorted by path with the same ordering used
  // here.
  auto it = std::lower_bound(assets.begin(), assets.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  if (it == assets.end() || it->path != path) return nullptr;
  return &*it;
}

std::span<const std::string_view> EmbeddedAssetTable::hashes_of_page(std::string_view path) const {
  for (const PageScriptHashes& page : page_script_hashes) {
    if (page.page == path) return page.hashes;
  }
  // A page without an entry has no page hashes, so only the global ones apply.
  return {};
}

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream,
                                         std::size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  // At least 64 bytes, so doubling always grows the buffer. For example, hint 0 grows through 64,
  // 128, 256, and so on.
  out.resize(std::max<std::size_t>(size_hint, 64));
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t written = 0;
  for (;;) {
    std::size_t available_out = out.size() - written;
    // Recomputed each turn because a resize may move the buffer.
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
    BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      out.resize(written);
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // The whole stream is given at once, so a request for more input means the data ended early.
    return std::nullopt;  // damaged stream, or it ended early
  }
}

}  // namespace quenvar
