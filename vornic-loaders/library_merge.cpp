/*
 * Merges library lists through a map from each key to its position in `base`, filled before any
 * added library is placed.
 */
#include "vornic-loaders/library_merge.h"

#include <unordered_map>

namespace vornic::loaders {

std::vector<Library> merge_libraries_by_key(std::vector<Library> base, const std::vector<Library>& added,
                                            const LibraryKey& key) {
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(base.size() + added.size());
  // A later base entry with the same key overwrites the index, so it is the one replaced.
  for (std::size_t i = 0; i < base.size(); ++i) index[key(base[i].name)] = i;
  base.reserve(base.size() + added.size());
  for (const Library& lib : added) {
    // try_emplace records the append position only for a key not yet indexed.
    auto [it, inserted] = index.try_emplace(key(lib.name), base.size());
    if (inserted) {
      base.push_back(lib);
    } else {
      base[it->second] = lib;
    }
  }
  return base;
}

}  // namespace vornic::loaders
