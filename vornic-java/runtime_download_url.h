#pragma once
// Asking a distribution service where a runtime archive is and which digest it must have.

#include <cstdint>
#include <optional>
#include <stop_token>

#include "vornic-core/http_client.h"
#include "vornic-core/service_endpoints.h"
#include "vornic-java/distribution/runtime_package.h"
#include "vornic-java/java_distribution.h"
#include "vornic-java/java_platform.h"

namespace vornic::java {

// The library's own product token, sent as "User-Agent" to the metadata services.
inline constexpr std::string_view kLibraryUserAgent = "vornic-java/1.0";

// Where the services are and which system to ask for.
struct RuntimeSources {
  const core::HttpClient& client;  // documents are held to its whole-request limit
  const core::ServiceEndpoints& endpoints;
  std::optional<JavaPlatform> platform;  // nullopt: the running machine
};

// The archive of `distribution` for `major` and the digest its service publishes for it:
// Temurin from the Adoptium assets answer (one request), GraalVM from its fixed address and the
// ".sha256" beside it, Zulu from the package list and the package's record, Liberica from the
// package list and the package's info record. Answers are read whatever their HTTP status.
// Errors: System (platform), UnsupportedVersion, Api (no complete answer arrived), Json,
// NoPackages, NoChecksum; each names the distribution.
DistributionResult<RuntimePackage> runtime_download_url(const RuntimeSources& sources,
                                                        JavaDistribution distribution,
                                                        std::uint8_t major,
                                                        std::stop_token stop = {});

}  // namespace vornic::java
