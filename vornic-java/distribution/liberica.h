#pragma once
// BellSoft Liberica through the foojay disco API: the package list names the archive (through
// the service's redirect), the package's info record carries its checksum.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/json.h"
#include "vornic-java/distribution/runtime_package.h"
#include "vornic-java/java_platform.h"

namespace vornic::java {

struct FoojayLinks {
  std::string pkg_download_redirect;
};

struct FoojayPackage {
  std::string id;  // may be missing; then no checksum can be asked for
  FoojayLinks links;
};

struct FoojayResponse {
  std::vector<FoojayPackage> result;
};

struct FoojayPackageInfo {
  std::string checksum;
  std::string checksum_type;
};

struct FoojayInfoResponse {
  std::vector<FoojayPackageInfo> result;
};

void read_record(core::json::RecordReader& r, FoojayLinks& l);
void read_record(core::json::RecordReader& r, FoojayPackage& p);
void read_record(core::json::RecordReader& r, FoojayResponse& resp);
void read_record(core::json::RecordReader& r, FoojayPackageInfo& i);
void read_record(core::json::RecordReader& r, FoojayInfoResponse& resp);

// {base}/disco/v3.0/packages?distro=liberica&version={major}&operating_system=..&architecture=..
// &archive_type=..&package_type=jre&release_status=ga&latest=available
std::string liberica_packages_url(std::string_view base, const JavaPlatform& platform,
                                  std::uint8_t major);

// The first package of the answer. Errors named "Liberica": Json, NoPackages (empty result),
// NoChecksum (no usable id to ask for its checksum).
DistributionResult<FoojayPackage> read_liberica_packages(std::string_view body);

// {base}/disco/v3.0/ids/{id}: built from our own base, not from a link in the answer.
std::string foojay_package_info_url(std::string_view base, std::string_view id);

// The checksum of the first info record (sha1, sha256 or sha512). Errors named "Liberica":
// Json, NoChecksum (none, empty, or of a kind we cannot check).
DistributionResult<RuntimeChecksum> read_foojay_package_info(std::string_view body);

}  // namespace vornic::java
