/*
 * Looks up a Zulu runtime at the Azul metadata API in two steps. zulu_packages_url and
 * read_zulu_packages find the newest matching package with its id. zulu_package_details_url and
 * read_zulu_package_details then read that package's own record for its SHA-256. The steps must
 * run in that order, with package_uuid from the first answer carried into the second URL.
 */
#include "vornic-java/distribution/zulu.h"

#include <vector>

#include <fmt/format.h>

namespace vornic::java {
namespace {
// Distribution name put into every error text this file returns.
constexpr std::string_view kZulu = "Zulu";
}  // namespace

void read_record(core::json::RecordReader& r, ZuluPackage& p) {
  r.record("ZuluPackage");
  // download_url is required, so an entry without it fails the whole list as a Json error.
  r.required("download_url", p.download_url);
  r.optional("package_uuid", p.package_uuid);
}

void read_record(core::json::RecordReader& r, ZuluPackageDetails& d) {
  r.record("ZuluPackageDetails");
  r.optional("sha256_hash", d.sha256_hash);
  r.optional("size", d.size);
}

std::string zulu_packages_url(std::string_view base, const JavaPlatform& platform,
                              std::uint8_t major) {
  return fmt::format(
      "{}/metadata/v1/zulu/packages?os={}&arch={}&archive_type={}&java_package_type=jre"
      "&release_status=ga&java_version={}&latest=true",
      base, platform.os, platform.arch, platform.archive_type, static_cast<unsigned>(major));
}

DistributionResult<ZuluPackage> read_zulu_packages(std::string_view body) {
  auto packages = core::json::decode_text<std::vector<ZuluPackage>>(body);
  if (!packages) return tl::unexpected(distribution_json(kZulu, packages.error().message));
  // An empty array means the query matched no package.
  if (packages->empty()) return tl::unexpected(distribution_no_packages(kZulu));
  // Only the first entry is considered, and later entries are not checked even when the first has
  // no usable id.
  ZuluPackage first = std::move(packages->front());
  // The id goes into the next request's path, so only a plain id is used.
  if (!is_plain_package_id(first.package_uuid))
    return tl::unexpected(distribution_no_checksum(kZulu));
  return first;
}

std::string zulu_package_details_url(std::string_view base, std::string_view uuid) {
  // The id is placed into the path unescaped, so it should come from read_zulu_packages, which
  // only returns ids that pass is_plain_package_id.
  return fmt::format("{}/metadata/v1/zulu/packages/{}", base, uuid);
}

DistributionResult<RuntimeChecksum> read_zulu_package_details(std::string_view body) {
  auto details = core::json::decode_text<ZuluPackageDetails>(body);
  if (!details) return tl::unexpected(distribution_json(kZulu, details.error().message));
  // The hash is handed to published_checksum, which turns a missing hash into the NoChecksum
  // error.
  return published_checksum(kZulu, "sha256", details->sha256_hash);
}

}  // namespace vornic::java
