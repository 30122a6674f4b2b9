#pragma once
// What the vanilla loader needs besides a document and a descriptor: the machine it runs on and
// where the game's services are.

#include <string>

#include "platform/host_platform.h"
#include "vornic-core/http_client.h"
#include "vornic-core/service_endpoints.h"
#include "vornic-loaders/query_error.h"

namespace vornic::loaders::vanilla {

// What the vanilla loader needs besides the document and the descriptor.
struct VanillaEnvironment {
  platform::HostPlatform host;
  std::string version_manifest;              // full address of the version manifest
  std::string asset_objects;                 // base address of the asset objects, no trailing slash
  const core::HttpClient* client = nullptr;  // required: the launcher's general client
};

// The environment's client, or the shared one (Network when it cannot be built).
QueryResult<const core::HttpClient*> http_client_of(const VanillaEnvironment& env);

// A transfer error as a query error: Cancelled for a stop, Io for a file, Network otherwise.
QueryError query_error_of(const core::Error& e);

}  // namespace vornic::loaders::vanilla
