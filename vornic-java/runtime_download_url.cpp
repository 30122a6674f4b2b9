/*
 * Turns a distribution and a Java major into a RuntimePackage by asking that distribution's
 * service. runtime_download_url settles the platform, finds the distribution in kSources and calls
 * its resolver. Each resolver builds URLs from RuntimeSources::endpoints, fetches through the
 * shared client and hands the body to a distribution-specific reader. Temurin takes one request,
 * and GraalVM builds its archive URL locally and fetches only a checksum file. Zulu and Liberica
 * take two requests: a package list, then that package's details.
 */
#include "vornic-java/runtime_download_url.h"

#include <string>
#include <vector>

#include "vornic-java/distribution/graalvm.h"
#include "vornic-java/distribution/liberica.h"
#include "vornic-java/distribution/temurin.h"
#include "vornic-java/distribution/zulu.h"

namespace vornic::java {
namespace {

// This is declared ahead because fetch needs it, while kSources, which it reads, can only follow
// the resolver functions it points to.
bool sends_user_agent(JavaDistribution d);

// One answer body, read whatever its status; a transfer that brings no answer is an Api error.
DistributionResult<std::string> fetch(const RuntimeSources& s, JavaDistribution d,
                                      const std::string& url, std::stop_token stop) {
  std::vector<core::HttpHeader> headers;
  if (sends_user_agent(d)) {
    headers.push_back({"User-Agent", std::string(kLibraryUserAgent)});
  }
  // The status is not checked here: the body of an error answer still goes to the distribution's
  // reader.
  auto response = s.client.get(url, headers, stop);
  if (!response)
    return tl::unexpected(distribution_api(distribution_name(d), response.error().message));
  return std::move(response->body);
}

DistributionResult<RuntimePackage> temurin(const RuntimeSources& s, const JavaPlatform& p,
                                           std::uint8_t major, std::stop_token stop) {
  auto body = fetch(s, JavaDistribution::Temurin,
                    temurin_assets_url(s.endpoints.adoptium_api, p, major), stop);
  if (!body) return tl::unexpected(body.error());
  return read_temurin_assets(*body, p);
}

DistributionResult<RuntimePackage> graalvm(const RuntimeSources& s, const JavaPlatform& p,
                                           std::uint8_t major, std::stop_token stop) {
  auto url = graalvm_archive_url(s.endpoints.graalvm_download, p, major);
  // No request has been made yet, so an archive URL that cannot be built for this platform and
  // major fails before any network use.
  if (!url) return tl::unexpected(url.error());
  // The checksum file must be a real answer: an error page is not a digest.
  auto text = s.client.get_text(graalvm_checksum_url(*url), {}, stop);
  // An HTTP status error means the server answered without a checksum file, reported as
  // no_checksum; any other failure becomes an Api error.
  if (!text && text.error().kind == core::ErrorKind::HttpStatus) {
    return tl::unexpected(distribution_no_checksum(distribution_name(JavaDistribution::GraalVM)));
  }
  if (!text)
    return tl::unexpected(
        distribution_api(distribution_name(JavaDistribution::GraalVM), text.error().message));
  auto checksum = read_graalvm_checksum(*text);
  if (!checksum) return tl::unexpected(checksum.error());
  // No size is given here, or for Zulu and Liberica, so only the digest checks the download.
  return RuntimePackage{*url, *checksum, std::nullopt};
}

DistributionResult<RuntimePackage> zulu(const RuntimeSources& s, const JavaPlatform& p,
                                        std::uint8_t major, std::stop_token stop) {
  auto list =
      fetch(s, JavaDistribution::Zulu, zulu_packages_url(s.endpoints.azul_api, p, major), stop);
  if (!list) return tl::unexpected(list.error());
  auto package = read_zulu_packages(*list);
  if (!package) return tl::unexpected(package.error());
  auto details = fetch(s, JavaDistribution::Zulu,
                       zulu_package_details_url(s.endpoints.azul_api, package->package_uuid), stop);
  if (!details) return tl::unexpected(details.error());
  auto checksum = read_zulu_package_details(*details);
  if (!checksum) return tl::unexpected(checksum.error());
  return RuntimePackage{package->download_url, *checksum, std::nullopt};
}

DistributionResult<RuntimePackage> liberica(const RuntimeSources& s, const JavaPlatform& p,
                                            std::uint8_t major, std::stop_token stop) {
  auto list = fetch(s, JavaDistribution::Liberica,
                    liberica_packages_url(s.endpoints.foojay_api, p, major), stop);
  if (!list) return tl::unexpected(list.error());
  auto package = read_liberica_packages(*list);
  if (!package) return tl::unexpected(package.error());
  // The package id from the list selects the info document that holds the checksum. The archive
  // URL is the list entry's redirect link.
  auto info = fetch(s, JavaDistribution::Liberica,
                    foojay_package_info_url(s.endpoints.foojay_api, package->id), stop);
  if (!info) return tl::unexpected(info.error());
  auto checksum = read_foojay_package_info(*info);
  if (!checksum) return tl::unexpected(checksum.error());
  return RuntimePackage{package->links.pkg_download_redirect, *checksum, std::nullopt};
}

// How each distribution is asked for a runtime. Zulu's and Foojay's services refuse requests
// without a User-Agent.
struct Source {
  JavaDistribution distribution;
  bool user_agent;
  DistributionResult<RuntimePackage> (*resolve)(const RuntimeSources&, const JavaPlatform&, std::uint8_t,
                                                 std::stop_token);
};

// A distribution missing from this table makes source_of return nullptr. It then resolves to
// no_packages, and sends_user_agent answers false for it.
constexpr Source kSources[] = {
    {JavaDistribution::Temurin, false, temurin},
    {JavaDistribution::GraalVM, false, graalvm},
    {JavaDistribution::Zulu, true, zulu},
    {JavaDistribution::Liberica, true, liberica},
};

const Source* source_of(JavaDistribution d) {
  for (const Source& s : kSources) {
    if (s.distribution == d) return &s;
  }
  return nullptr;
}

bool sends_user_agent(JavaDistribution d) {
  const Source* s = source_of(d);
  return s != nullptr && s->user_agent;
}

}  // namespace

DistributionResult<RuntimePackage> runtime_download_url(const RuntimeSources& sources,
                                                        JavaDistribution distribution,
                                                        std::uint8_t major, std::stop_token stop) {
  // A platform set in RuntimeSources takes the place of detecting the current machine's.
  auto platform = sources.platform ? tl::expected<JavaPlatform, PlatformError>(*sources.platform)
                                   : current_java_platform();
  // The platform is checked before the distribution is looked up, so an unknown distribution on an
  // unsupported platform gives a System error.
  if (!platform) return tl::unexpected(distribution_system(platform.error()));
  if (const Source* source = source_of(distribution)) return source->resolve(sources, *platform, major, stop);
  return tl::unexpected(distribution_no_packages(distribution_name(distribution)));
}

}  // namespace vornic::java
