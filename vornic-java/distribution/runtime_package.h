#pragma once
// What a distribution service names for one runtime: where the archive is and how to check it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vornic-core/sha.h"
#include "vornic-java/error.h"

namespace vornic::java {

// The digest the distribution publishes for the archive.
struct RuntimeChecksum {
  core::DigestKind kind = core::DigestKind::Sha256;
  std::string hex;  // lower-case
};

struct RuntimePackage {
  std::string url;
  RuntimeChecksum checksum;
  std::optional<std::uint64_t> size;  // when the service states it
};

// A checksum as a service writes it: `type` names the digest ("sha256", "SHA-256", "sha1",
// "sha512"), `hex` must be that many hex digits. Anything else is NoChecksum for `name`, since a
// runtime whose digest cannot be checked is never installed.
DistributionResult<RuntimeChecksum> published_checksum(std::string_view name, std::string_view type,
                                                       std::string_view hex);

// Ids that the services hand back and that we put into a request path: letters, digits and "-".
bool is_plain_package_id(std::string_view id);

}  // namespace vornic::java
