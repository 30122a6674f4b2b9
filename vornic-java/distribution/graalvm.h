#pragma once
// Oracle GraalVM: fixed archive addresses on the download server, each with a ".sha256" file
// beside it.

#include <cstdint>
#include <string>
#include <string_view>

#include "vornic-java/distribution/runtime_package.h"
#include "vornic-java/java_platform.h"

namespace vornic::java {

// Below 17: UnsupportedVersion(major, "GraalVM"). 17: the fixed release 17.0.12,
// "{base}/17/archive/graalvm-jdk-17.0.12_{os}-{arch}_bin.{archive}". 18 and above:
// "{base}/{major}/latest/graalvm-jdk-{major}_{os}-{arch}_bin.{archive}". `base` is the server's
// GraalVM folder (https://download.oracle.com/graalvm).
DistributionResult<std::string> graalvm_archive_url(std::string_view base,
                                                    const JavaPlatform& platform,
                                                    std::uint8_t major);

// The published checksum file: the archive address followed by ".sha256".
std::string graalvm_checksum_url(std::string_view archive_url);

// The first word of the checksum file; NoChecksum("GraalVM") unless it is 64 hex digits.
DistributionResult<RuntimeChecksum> read_graalvm_checksum(std::string_view body);

}  // namespace vornic::java
