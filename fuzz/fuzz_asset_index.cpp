// Feeds arbitrary text to the asset index reader: its one-pass reading of the usual form must
// give exactly what the general decoder gives, the same objects or the same error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vornic-loaders/vanilla/asset_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace vanilla = vornic::loaders::vanilla;
  constexpr std::string_view kObjectBase = "https://objects.invalid";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = vanilla::read_assets_file(text, kObjectBase);
  const auto decoded = vanilla::read_asset_index(text);
  if (read.has_value() != decoded.has_value()) {
    std::fprintf(stderr, "the readers disagree on whether the index is valid\n");
    std::abort();
  }
  if (!read) {
    if (read.error().message != decoded.error().message) {
      std::fprintf(stderr, "different errors: %s / %s\n", read.error().message.c_str(),
                   decoded.error().message.c_str());
      std::abort();
    }
    return 0;
  }
  if (!(*read == vanilla::to_assets_file(*decoded, kObjectBase))) {
    std::fprintf(stderr, "the readers read different objects\n");
    std::abort();
  }
  return 0;
}
