/*
 * Resolves a game version to its metadata with two requests. The manifest at the environment's
 * address is fetched and read, and the entry for the version is found. That entry's document is
 * then fetched, its SHA-1 compared with the manifest's, and the document parsed. Each step returns
 * its failure at once as a QueryError, so nothing after a failed step runs.
 */
#include "vornic-loaders/vanilla/version_lookup.h"

#include <fmt/format.h>

#include "vornic-core/sha.h"
#include "vornic-loaders/vanilla/version_manifest.h"

namespace vornic::loaders::vanilla {
namespace {

// A body that is not the expected document, worded as a client's decoding error.
QueryError decoding_error(const std::string& url, const core::Error& e) {
  // Given the kind Network even though the request itself succeeded, so callers handle an
  // unreadable body like a failed transfer.
  return QueryError{QueryErrorKind::Network,
                    fmt::format("error decoding response body from {}: {}", url, e.message)};
}

QueryResult<std::string> fetch_body(const core::HttpClient& client, const std::string& url,
                                    std::stop_token stop) {
  // Sent with no extra headers. The status is not looked at here, so the body of a non-success
  // reply reaches the parser and fails there as a decoding error.
  auto response = client.get(url, {}, stop);
  if (!response) return tl::unexpected(query_error_of(response.error()));
  return std::move(response->body);
}

}  // namespace

QueryResult<VanillaMetaData> fetch_vanilla_metadata(const VersionDescriptor& descriptor,
                                                    const VanillaEnvironment& env, std::stop_token stop) {
  auto client = http_client_of(env);
  if (!client) return tl::unexpected(client.error());

  auto manifest_body = fetch_body(**client, env.version_manifest, stop);
  if (!manifest_body) return tl::unexpected(manifest_body.error());
  auto manifest = read_version_manifest(*manifest_body);
  if (!manifest) return tl::unexpected(decoding_error(env.version_manifest, manifest.error()));
  const VersionInfo* entry = find_version(*manifest, descriptor.game_version);
  if (entry == nullptr) return query_fail(QueryErrorKind::VersionNotFound, descriptor.game_version);

  auto doc_body = fetch_body(**client, entry->url, stop);
  if (!doc_body) return tl::unexpected(doc_body.error());
  // The manifest names the document's digest: a document altered on its way is refused.
  std::string actual = core::sha_hex(core::DigestKind::Sha1, *doc_body);
  if (!core::digest_equals(actual, entry->sha1)) {
    return query_fail(QueryErrorKind::Network,
                      fmt::format("version document from {}: SHA1 mismatch: expected {}, got {}", entry->url,
                                  entry->sha1, actual));
  }
  auto doc = parse_version_document(*doc_body);
  if (!doc) return tl::unexpected(decoding_error(entry->url, doc.error()));
  return std::move(*doc);
}

}  // namespace vornic::loaders::vanilla
