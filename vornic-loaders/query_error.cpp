/*
 * Turns a QueryError into its English text: the kind chooses the format and the detail fills it,
 * while InvalidMetadata and Cancelled drop the detail.
 */
#include "vornic-loaders/query_error.h"

#include <fmt/format.h>

namespace vornic::loaders {

std::string QueryError::text() const {
  switch (kind) {
    case QueryErrorKind::Network: return fmt::format("Network error: {}", detail);
    case QueryErrorKind::JsonParse: return fmt::format("JSON parsing error: {}", detail);
    case QueryErrorKind::Io: return fmt::format("IO error: {}", detail);
    // For example, VersionNotFound with detail X gives "Version 'X' not found in manifest".
    case QueryErrorKind::VersionNotFound: return fmt::format("Version '{}' not found in manifest", detail);
    case QueryErrorKind::MissingField: return fmt::format("Missing field '{}' in manifest data", detail);
    case QueryErrorKind::AssetsFetch:
      return fmt::format("Assets fetch error: failed to fetch assets from URL '{}'", detail);
    case QueryErrorKind::Conversion: return fmt::format("Conversion error: {}", detail);
    case QueryErrorKind::UnsupportedLoader: return fmt::format("Unsupported loader: {}", detail);
    case QueryErrorKind::InvalidMetadata: return "Invalid metadata format";
    case QueryErrorKind::Cancelled: return "Cancelled";
  }
  // A kind value outside the enumerators yields the detail alone.
  return detail;
}

}  // namespace vornic::loaders
