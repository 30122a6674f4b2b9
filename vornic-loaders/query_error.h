#pragma once
// Errors of version and loader queries, each with its fixed English text.

#include <cstdint>
#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace vornic::loaders {

enum class QueryErrorKind : std::uint8_t {
  Network,            // "Network error: {}" (a request, a body read, or a remote document's decoding)
  JsonParse,          // "JSON parsing error: {}"
  Io,                 // "IO error: {}"
  VersionNotFound,    // "Version '{}' not found in manifest"
  MissingField,       // "Missing field '{}' in manifest data"
  AssetsFetch,        // "Assets fetch error: failed to fetch assets from URL '{}'"
  Conversion,         // "Conversion error: {}"
  UnsupportedLoader,  // "Unsupported loader: {}"
  InvalidMetadata,    // "Invalid metadata format" (no detail)
  Cancelled,          // "Cancelled" (the caller's stop token was triggered)
};

struct QueryError {
  QueryErrorKind kind = QueryErrorKind::Network;
  std::string detail;  // the payload's own text, placed into the kind's text as it is

  std::string text() const;
};

template <class T>
using QueryResult = tl::expected<T, QueryError>;

inline tl::unexpected<QueryError> query_fail(QueryErrorKind kind, std::string detail = {}) {
  return tl::unexpected<QueryError>(QueryError{kind, std::move(detail)});
}

}  // namespace vornic::loaders
