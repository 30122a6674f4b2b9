#pragma once
// Makes sure a version's asset index file is present and intact under the game root
// ("assets/indexes/{id}.json"), fetching it when it is not, and reads it.

#include <stop_token>
#include <string_view>

#include "vornic-loaders/loader.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/vanilla/version_document.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders::vanilla {

// An index file whose SHA-1 matches the document's "assetIndex" is used without any request;
// otherwise it is fetched again (HTTP status, SHA-1 and size checked before it replaces the
// file). Failures: Conversion for an index id that is not a safe file name, a non-2xx answer
// ("Failed to download asset index: HTTP {status}") or a wrong digest ("Downloaded asset index
// failed SHA1 verification"); Network for transfer failures; Io for file failures; JsonParse
// for an index that does not read (an object hash that is not 40 hex digits included).
QueryResult<AssetsFile> load_asset_index(const VersionDescriptor& descriptor,
                                         const VanillaMetaData& doc,
                                         std::string_view asset_objects, std::stop_token stop);

}  // namespace vornic::loaders::vanilla
