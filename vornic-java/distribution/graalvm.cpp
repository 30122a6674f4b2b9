#include "vornic-java/distribution/graalvm.h"

#include <fmt/format.h>

namespace vornic::java {
namespace {
constexpr std::string_view kGraalVm = "GraalVM";
}  // namespace

DistributionResult<std::string> graalvm_archive_url(std::string_view base,
                                                    const JavaPlatform& platform,
                                                    std::uint8_t major) {
  if (major < 17) return tl::unexpected(distribution_unsupported_version(major, kGraalVm));
  if (major == 17) {
    return fmt::format("{}/17/archive/graalvm-jdk-17.0.12_{}-{}_bin.{}", base, platform.os,
                       platform.arch, platform.archive_type);
  }
  return fmt::format("{}/{}/latest/graalvm-jdk-{}_{}-{}_bin.{}", base, static_cast<unsigned>(major),
                     static_cast<unsigned>(major), platform.os, platform.arch,
                     platform.archive_type);
}

std::string graalvm_checksum_url(std::string_view archive_url) {
  return std::string(archive_url) + ".sha256";
}

DistributionResult<RuntimeChecksum> read_graalvm_checksum(std::string_view body) {
  constexpr std::string_view kBlank = " \t\r\n";
  std::size_t start = body.find_first_not_of(kBlank);
  if (start == std::string_view::npos) return tl::unexpected(distribution_no_checksum(kGraalVm));
  body.remove_prefix(start);
  return published_checksum(kGraalVm, "sha256", body.substr(0, body.find_first_of(kBlank)));
}

}  // namespace vornic::java
