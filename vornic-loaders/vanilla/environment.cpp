/*
 * Turns the environment's client pointer into a query result and maps core transfer errors onto
 * the loader's query error kinds.
 */
#include "vornic-loaders/vanilla/environment.h"

namespace vornic::loaders::vanilla {

QueryResult<const core::HttpClient*> http_client_of(const VanillaEnvironment& env) {
  // A null client fails with Network before any request is made.
  if (env.client == nullptr) return query_fail(QueryErrorKind::Network, "no HTTP client was given");
  return env.client;
}

QueryError query_error_of(const core::Error& e) {
  switch (e.kind) {
    case core::ErrorKind::Cancelled: return QueryError{QueryErrorKind::Cancelled, e.message};
    case core::ErrorKind::Io: return QueryError{QueryErrorKind::Io, e.message};
    default: return QueryError{QueryErrorKind::Network, e.message};
  }
}

}  // namespace vornic::loaders::vanilla
