#pragma once
// Keys of the loader caches. An entry belongs to the whole descriptor, not only to its version
// name: after an in-place update that keeps the name (a new loader version, another game
// version or loader kind), the old loader's answer must not be served.

#include <cstddef>
#include <cstdint>
#include <string>

#include "vornic-loaders/loader.h"

namespace vornic::loaders {

// Key of a raw-document cache.
struct DescriptorKey {
  std::string name;
  std::string game_version;
  Loader loader = Loader::Vanilla;
  std::string loader_version;

  bool operator==(const DescriptorKey&) const = default;
};

DescriptorKey descriptor_key(const VersionDescriptor& descriptor);

// Key of a query cache: the descriptor and the loader's own query kind code.
struct QueryKey {
  DescriptorKey descriptor;
  std::uint8_t kind = 0;

  bool operator==(const QueryKey&) const = default;
};

struct DescriptorKeyHash {
  std::size_t operator()(const DescriptorKey& key) const;
};

struct QueryKeyHash {
  std::size_t operator()(const QueryKey& key) const;
};

}  // namespace vornic::loaders
