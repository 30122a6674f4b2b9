#include "vornic-java/distribution/liberica.h"

#include <fmt/format.h>

namespace vornic::java {
namespace {
constexpr std::string_view kLiberica = "Liberica";
}  // namespace

void read_record(core::json::RecordReader& r, FoojayLinks& l) {
  r.record("FoojayLinks");
  r.required("pkg_download_redirect", l.pkg_download_redirect);
}

void read_record(core::json::RecordReader& r, FoojayPackage& p) {
  r.record("FoojayPackage");
  r.optional("id", p.id);
  r.required("links", p.links);
}

void read_record(core::json::RecordReader& r, FoojayResponse& resp) {
  r.record("FoojayResponse");
  r.required("result", resp.result);
}

void read_record(core::json::RecordReader& r, FoojayPackageInfo& i) {
  r.record("FoojayPackageInfo");
  r.optional("checksum", i.checksum);
  r.optional("checksum_type", i.checksum_type);
}

void read_record(core::json::RecordReader& r, FoojayInfoResponse& resp) {
  r.record("FoojayInfoResponse");
  r.required("result", resp.result);
}

std::string liberica_packages_url(std::string_view base, const JavaPlatform& platform,
                                  std::uint8_t major) {
  return fmt::format(
      "{}/disco/v3.0/packages?distro=liberica&version={}&operating_system={}&architecture={}"
      "&archive_type={}&package_type=jre&release_status=ga&latest=available",
      base, static_cast<unsigned>(major), platform.os, platform.arch, platform.archive_type);
}

DistributionResult<FoojayPackage> read_liberica_packages(std::string_view body) {
  auto answer = core::json::decode_text<FoojayResponse>(body);
  if (!answer) return tl::unexpected(distribution_json(kLiberica, answer.error().message));
  if (answer->result.empty()) return tl::unexpected(distribution_no_packages(kLiberica));
  FoojayPackage first = std::move(answer->result.front());
  // The id goes into the next request's path, so only a plain id is used.
  if (!is_plain_package_id(first.id)) return tl::unexpected(distribution_no_checksum(kLiberica));
  return first;
}

std::string foojay_package_info_url(std::string_view base, std::string_view id) {
  return fmt::format("{}/disco/v3.0/ids/{}", base, id);
}

DistributionResult<RuntimeChecksum> read_foojay_package_info(std::string_view body) {
  auto answer = core::json::decode_text<FoojayInfoResponse>(body);
  if (!answer) return tl::unexpected(distribution_json(kLiberica, answer.error().message));
  if (answer->result.empty()) return tl::unexpected(distribution_no_checksum(kLiberica));
  const FoojayPackageInfo& info = answer->result.front();
  return published_checksum(kLiberica, info.checksum_type, info.checksum);
}

}  // namespace vornic::java
