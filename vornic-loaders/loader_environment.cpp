/*
 * Connects the loader environment to the vanilla reader: a checked HTTP client, the mapping of
 * client errors onto QueryError, and the fetch-then-build path that produces the vanilla Version a
 * loader merges onto.
 */
#include "vornic-loaders/loader_environment.h"

#include "vornic-loaders/vanilla/vanilla.h"
#include "vornic-loaders/vanilla/version_lookup.h"

namespace vornic::loaders {

QueryResult<const core::HttpClient*> loader_http_client(const LoaderEnvironment& env) {
  if (env.client == nullptr) return tl::unexpected(QueryError{QueryErrorKind::Network, "no HTTP client was given"});
  return env.client;
}

QueryError network_error(const core::Error& error) {
  // A cancelled request keeps no message; every other failure becomes Network with the client's
  // text.
  if (error.kind == core::ErrorKind::Cancelled) return QueryError{QueryErrorKind::Cancelled, {}};
  return QueryError{QueryErrorKind::Network, error.message};
}

vanilla::VanillaEnvironment vanilla_environment_of(const LoaderEnvironment& env) {
  // Only the manifest and asset-object endpoints are handed on, with the host and the client
  // pointer.
  return vanilla::VanillaEnvironment{env.host, env.endpoints.version_manifest, env.endpoints.asset_objects, env.client};
}

QueryResult<vanilla::VanillaMetaData> fetch_vanilla_document(const LoaderEnvironment& env,
                                                             const VersionDescriptor& descriptor,
                                                             std::stop_token stop) {
  return vanilla::fetch_vanilla_metadata(descriptor, vanilla_environment_of(env), stop);
}

QueryResult<Version> fetch_vanilla_version(const LoaderEnvironment& env,
                                           const VersionDescriptor& descriptor, std::stop_token stop) {
  auto doc = fetch_vanilla_document(env, descriptor, stop);
  // A fetch failure returns before anything is built, its error moved out unchanged.
  if (!doc) return tl::unexpected(std::move(doc.error()));
  return vanilla::build_vanilla_version(descriptor, *doc, vanilla_environment_of(env), stop);
}

}  // namespace vornic::loaders
