#pragma once
// Eclipse Temurin through the Adoptium API: the newest GA release of a major, read from the
// assets answer that also carries each archive's SHA-256.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/json.h"
#include "vornic-java/distribution/runtime_package.h"
#include "vornic-java/java_platform.h"

namespace vornic::java {

struct AdoptiumPackage {
  std::string link;
  std::string checksum;  // SHA-256 hex; may be missing
  std::string name;
  std::optional<std::uint64_t> size;
};

struct AdoptiumBinary {
  std::string os;
  std::string architecture;
  std::string image_type;
  std::optional<AdoptiumPackage> package;  // installers-only entries have none
};

struct AdoptiumRelease {
  std::vector<AdoptiumBinary> binaries;
};

void read_record(core::json::RecordReader& r, AdoptiumPackage& p);
void read_record(core::json::RecordReader& r, AdoptiumBinary& b);
void read_record(core::json::RecordReader& r, AdoptiumRelease& rel);

// {base}/v3/assets/feature_releases/{major}/ga with the platform, image "jre", hotspot, normal
// heap, vendor eclipse, newest first. A point release may lack an architecture, so ten releases
// are asked for and the newest that has the archive wins.
std::string temurin_assets_url(std::string_view base, const JavaPlatform& platform,
                               std::uint8_t major);

// The newest release's JRE archive for the platform (os, architecture, image "jre", a name ending
// in the archive type). Errors: Json (the answer is not an array of releases), NoPackages (no
// such archive), NoChecksum (the archive has no SHA-256), all named "Temurin".
DistributionResult<RuntimePackage> read_temurin_assets(std::string_view body,
                                                       const JavaPlatform& platform);

}  // namespace vornic::java
