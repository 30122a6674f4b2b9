#include "vornic-loaders/cache/cache_key.h"

#include <functional>
#include <string_view>

namespace vornic::loaders {

namespace {

void mix(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

DescriptorKey descriptor_key(const VersionDescriptor& descriptor) {
  return DescriptorKey{descriptor.name, descriptor.game_version, descriptor.loader,
                       descriptor.loader_version};
}

std::size_t DescriptorKeyHash::operator()(const DescriptorKey& key) const {
  std::hash<std::string_view> text;
  std::size_t seed = text(key.name);
  mix(seed, text(key.game_version));
  mix(seed, static_cast<std::size_t>(key.loader));
  mix(seed, text(key.loader_version));
  return seed;
}

std::size_t QueryKeyHash::operator()(const QueryKey& key) const {
  std::size_t seed = DescriptorKeyHash{}(key.descriptor);
  mix(seed, key.kind);
  return seed;
}

}  // namespace vornic::loaders
