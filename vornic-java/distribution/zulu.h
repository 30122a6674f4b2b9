#pragma once
// Azul Zulu through the Azul metadata API: the package list names the archive, the package's
// own record carries its SHA-256.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vornic-core/json.h"
#include "vornic-java/distribution/runtime_package.h"
#include "vornic-java/java_platform.h"

namespace vornic::java {

struct ZuluPackage {
  std::string download_url;
  std::string package_uuid;  // may be missing; then no checksum can be asked for
};

struct ZuluPackageDetails {
  std::string sha256_hash;
  std::optional<std::uint64_t> size;
};

void read_record(core::json::RecordReader& r, ZuluPackage& p);
void read_record(core::json::RecordReader& r, ZuluPackageDetails& d);

// {base}/metadata/v1/zulu/packages?os=..&arch=..&archive_type=..&java_package_type=jre
// &release_status=ga&java_version={major}&latest=true
std::string zulu_packages_url(std::string_view base, const JavaPlatform& platform,
                              std::uint8_t major);

// The first package of the answer (an array of ZuluPackage). Errors named "Zulu": Json (not
// such an array), NoPackages (empty), NoChecksum (no usable package_uuid to ask for its digest).
DistributionResult<ZuluPackage> read_zulu_packages(std::string_view body);

// {base}/metadata/v1/zulu/packages/{uuid}
std::string zulu_package_details_url(std::string_view base, std::string_view uuid);

// The digest of the package record. Errors named "Zulu": Json, NoChecksum.
DistributionResult<RuntimeChecksum> read_zulu_package_details(std::string_view body);

}  // namespace vornic::java
