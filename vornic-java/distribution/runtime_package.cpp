#include "vornic-java/distribution/runtime_package.h"

#include <algorithm>
#include <cctype>

#include "vornic-core/text.h"

namespace vornic::java {
namespace {

std::optional<core::DigestKind> digest_kind_named(std::string_view type) {
  std::string name = core::ascii_lower(type);
  std::erase(name, '-');
  if (name == "sha256") return core::DigestKind::Sha256;
  if (name == "sha1") return core::DigestKind::Sha1;
  if (name == "sha512") return core::DigestKind::Sha512;
  return std::nullopt;
}

}  // namespace

DistributionResult<RuntimeChecksum> published_checksum(std::string_view name, std::string_view type,
                                                       std::string_view hex) {
  auto kind = digest_kind_named(type);
  if (!kind || !core::is_hex_digest(hex, core::digest_hex_length(*kind))) {
    return tl::unexpected(distribution_no_checksum(name));
  }
  return RuntimeChecksum{*kind, core::ascii_lower(hex)};
}

bool is_plain_package_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
  });
}

}  // namespace vornic::java
