#include "vornic-loaders/loader_environment.h"

#include "vornic-loaders/vanilla/vanilla.h"
#include "vornic-loaders/vanilla/version_manifest.h"

namespace vornic::loaders {

QueryResult<const core::HttpClient*> loader_http_client() {
  auto client = core::shared_http_client();
  if (!client) return tl::unexpected(network_error(client.error()));
  return *client;
}

QueryError network_error(const core::Error& error) {
  if (error.kind == core::ErrorKind::Cancelled) return QueryError{QueryErrorKind::Cancelled, {}};
  return QueryError{QueryErrorKind::Network, error.message};
}

QueryResult<vanilla::VanillaMetaData> fetch_vanilla_document(const LoaderEnvironment&, const VersionDescriptor&,
                                                             std::stop_token) {
  // TODO(#5): the game layer's manifest lookup and document fetch go here once they land.
  return query_fail(QueryErrorKind::Network, "version document fetch is not available yet");
}

QueryResult<Version> fetch_vanilla_version(const LoaderEnvironment& env,
                                           const VersionDescriptor& descriptor, std::stop_token stop) {
  vanilla::VanillaEnvironment vanilla_env{env.host, env.endpoints.asset_objects};
  auto doc = fetch_vanilla_document(env, descriptor, stop);
  if (!doc) return tl::unexpected(std::move(doc.error()));
  return vanilla::build_vanilla_version(descriptor, *doc, vanilla_env, stop);
}

}  // namespace vornic::loaders
