#pragma once
// What the Fabric, Quilt and NeoForge loaders need besides the descriptor: the addresses of the
// services they ask, and the machine the vanilla side is built for.

#include <stop_token>

#include "platform/host_platform.h"
#include "vornic-core/http_client.h"
#include "vornic-core/service_endpoints.h"
#include "vornic-loaders/loader.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/vanilla/environment.h"
#include "vornic-loaders/vanilla/version_document.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders {

struct LoaderEnvironment {
  core::ServiceEndpoints endpoints;
  platform::HostPlatform host;
  const core::HttpClient* client = nullptr;  // required: the launcher's general client
};

// The environment's HTTP client; Network when none was given.
QueryResult<const core::HttpClient*> loader_http_client(const LoaderEnvironment& env);

// A failed request of the loader layer: Cancelled after a stop request, else Network with the
// HTTP client's text.
QueryError network_error(const core::Error& error);

// What the vanilla side of a merge is built with: the same machine and services.
vanilla::VanillaEnvironment vanilla_environment_of(const LoaderEnvironment& env);

// The game's version document of the descriptor's game version, looked up in the manifest.
QueryResult<vanilla::VanillaMetaData> fetch_vanilla_document(const LoaderEnvironment& env,
                                                             const VersionDescriptor& descriptor,
                                                             std::stop_token stop);

// The vanilla Version a loader merges onto, fetched and built for the descriptor's game version
// directly, past the vanilla caches; its errors come back unchanged.
QueryResult<Version> fetch_vanilla_version(const LoaderEnvironment& env,
                                           const VersionDescriptor& descriptor, std::stop_token stop);

}  // namespace vornic::loaders
