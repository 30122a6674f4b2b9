#include "vornic-java/distribution/runtime_package.h"

#include <algorithm>
#include <cctype>

namespace vornic::java {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<core::DigestKind> digest_kind_named(std::string_view type) {
  std::string name = lower(type);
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
  return RuntimeChecksum{*kind, lower(hex)};
}

bool is_plain_package_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
  });
}

}  // namespace vornic::java
