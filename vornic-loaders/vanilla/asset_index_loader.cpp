#include "vornic-loaders/vanilla/asset_index_loader.h"

namespace vornic::loaders::vanilla {

QueryResult<AssetsFile> load_asset_index(const VersionDescriptor&, const VanillaMetaData&, std::string_view,
                                         std::stop_token) {
  return query_fail(QueryErrorKind::Network, "pending");
}

}  // namespace vornic::loaders::vanilla
