#pragma once
// Turns a game version id into its version document: the manifest is fetched, the first entry
// with that id picked, and its document fetched, checked against the manifest's SHA-1 and read.

#include <stop_token>

#include "vornic-loaders/loader.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/vanilla/environment.h"
#include "vornic-loaders/vanilla/version_document.h"

namespace vornic::loaders::vanilla {

// Reads only the descriptor's game_version. The manifest is fetched anew on every call. Errors:
// VersionNotFound when no entry has that id (compared byte for byte); Network when a request
// fails, a body does not read as its document (whatever the HTTP status), or the document's
// SHA-1 differs from the manifest's; Cancelled on a stop request.
QueryResult<VanillaMetaData> fetch_vanilla_metadata(const VersionDescriptor& descriptor,
                                                    const VanillaEnvironment& env, std::stop_token stop);

}  // namespace vornic::loaders::vanilla
