#pragma once
// The two caches of one loader family (its raw documents and its query answers) and the lookup
// that goes through them: query cache, raw cache, the loader's fetch, the loader's query.
// Failures are never cached; an abandoned lookup inserts nothing from then on.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <utility>

#include "vornic-loaders/cache/cache_key.h"
#include "vornic-loaders/cache/metadata_cache.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders {

using platform::Clock;

using SharedVersionPart = std::shared_ptr<const VersionPart>;

template <class Raw>
struct LoaderRepository {
  std::shared_ptr<MetadataCache<QueryKey, VersionPart, QueryKeyHash>> query_cache;
  std::shared_ptr<MetadataCache<DescriptorKey, Raw, DescriptorKeyHash>> raw_cache;

  // The query cache is made first, then the raw cache; each starts its cleanup thread.
  static LoaderRepository create(const Clock& clock) {
    LoaderRepository repo;
    repo.query_cache = std::make_shared<MetadataCache<QueryKey, VersionPart, QueryKeyHash>>(clock);
    repo.raw_cache = std::make_shared<MetadataCache<DescriptorKey, Raw, DescriptorKeyHash>>(clock);
    return repo;
  }
};

// `fetch(descriptor, stop)` gives QueryResult<Raw>; `query(raw, descriptor, stop)` gives
// QueryResult<VersionPart>. No lock is held while either runs.
template <class Raw, class Fetch, class Query>
QueryResult<SharedVersionPart> repository_lookup(LoaderRepository<Raw> repo,
                                                 const VersionDescriptor& descriptor,
                                                 std::uint8_t kind, Fetch&& fetch, Query&& query,
                                                 std::stop_token stop) {
  QueryKey key{descriptor_key(descriptor), kind};
  if (SharedVersionPart hit = repo.query_cache->get(key)) return hit;

  std::shared_ptr<const Raw> raw = repo.raw_cache->get(key.descriptor);
  if (!raw) {
    QueryResult<Raw> fetched = fetch(descriptor, stop);
    if (!fetched) return tl::unexpected(std::move(fetched.error()));
    if (stop.stop_requested()) return query_fail(QueryErrorKind::Cancelled);
    raw = std::make_shared<const Raw>(std::move(*fetched));
    repo.raw_cache->insert(key.descriptor, raw);
  }

  QueryResult<VersionPart> answer = query(*raw, descriptor, stop);
  if (!answer) return tl::unexpected(std::move(answer.error()));
  if (stop.stop_requested()) return query_fail(QueryErrorKind::Cancelled);
  auto shared = std::make_shared<const VersionPart>(std::move(*answer));
  repo.query_cache->insert(std::move(key), shared);
  return shared;
}

}  // namespace vornic::loaders
