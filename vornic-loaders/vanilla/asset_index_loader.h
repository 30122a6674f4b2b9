#pragma once
// Makes sure a version's asset index file is present and intact under the game root
// ("assets/indexes/{id}.json"), fetching it when it is not, and reads it.

#include <cstdint>
#include <stop_token>

#include "vornic-loaders/loader.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/vanilla/environment.h"
#include "vornic-loaders/vanilla/version_document.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders::vanilla {

// The most an index may declare, as for any document the launcher reads (real ones are under 1 MiB).
inline constexpr std::uint64_t kAssetIndexLimit = 10 * 1024 * 1024;

// Reads the descriptor's game_root and the document's "assetIndex". An index file whose SHA-1
// matches is used without any request; otherwise it is fetched again (HTTP status, size and
// SHA-1 checked before it replaces the file, under a temporary name, so two loads of one index
// never see each other's half-written file). Failures: Conversion for an index id that is not a
// safe file name or a SHA-1 that is not 40 hex digits, for a non-2xx answer ("Failed to download
// asset index: HTTP 404 Not Found") and for a wrong digest ("Downloaded asset index failed SHA1
// verification"); Network for transfer failures; Io for file failures; JsonParse for an index
// that does not read (an object hash that is not 40 hex digits included); Cancelled on a stop.
// An index declared past kAssetIndexLimit is refused (Conversion) before any request or read, and
// a file on disk longer than declared is fetched again without being read.
QueryResult<AssetsFile> load_asset_index(const VersionDescriptor& descriptor, const VanillaMetaData& doc,
                                         const VanillaEnvironment& env, std::stop_token stop);

}  // namespace vornic::loaders::vanilla
