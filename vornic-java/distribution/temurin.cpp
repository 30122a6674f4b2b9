/*
 * Turns an Adoptium assets answer into one runtime package. temurin_assets_url builds the query
 * for a major and platform, and the caller fetches it. read_temurin_assets then decodes the body
 * through the read_record overloads into releases, binaries and packages. Releases and binaries
 * are scanned in the order given, and the first binary that fits the platform and has a matching
 * archive is taken. Its checksum is checked before the RuntimePackage is built.
 */
#include "vornic-java/distribution/temurin.h"

#include <fmt/format.h>

namespace vornic::java {
namespace {
// Distribution name put into every error text this file returns.
constexpr std::string_view kTemurin = "Temurin";
}  // namespace

// Only link is required, so a package record without it fails the whole answer as a Json error.
void read_record(core::json::RecordReader& r, AdoptiumPackage& p) {
  r.record("AdoptiumPackage");
  r.required("link", p.link);
  r.optional("checksum", p.checksum);
  r.optional("name", p.name);
  r.optional("size", p.size);
}

void read_record(core::json::RecordReader& r, AdoptiumBinary& b) {
  r.record("AdoptiumBinary");
  r.required("os", b.os);
  r.required("architecture", b.architecture);
  r.required("image_type", b.image_type);
  // A binary with no package keeps the optional empty, and read_temurin_assets skips it.
  r.optional("package", b.package);
}

void read_record(core::json::RecordReader& r, AdoptiumRelease& rel) {
  r.record("AdoptiumRelease");
  r.required("binaries", rel.binaries);
}

std::string temurin_assets_url(std::string_view base, const JavaPlatform& platform,
                               std::uint8_t major) {
  // For major 21 on x86_64 Linux this yields
  // "{base}/v3/assets/feature_releases/21/ga?architecture=x64&...&os=linux&...&vendor=eclipse".
  return fmt::format(
      "{}/v3/assets/feature_releases/{}/ga?architecture={}&heap_size=normal&image_type=jre"
      "&jvm_impl=hotspot&os={}&page=0&page_size=10&project=jdk&sort_order=DESC&vendor=eclipse",
      base, static_cast<unsigned>(major), platform.arch, platform.os);
}

DistributionResult<RuntimePackage> read_temurin_assets(std::string_view body,
                                                       const JavaPlatform& platform) {
  auto releases = core::json::decode_text<std::vector<AdoptiumRelease>>(body);
  if (!releases) return tl::unexpected(distribution_json(kTemurin, releases.error().message));
  // With archive type "tar.gz" the suffix is ".tar.gz": "jre.tar.gz" passes the name check and
  // "jre.zip" does not.
  std::string suffix = "." + platform.archive_type;
  for (const AdoptiumRelease& release : *releases) {
    for (const AdoptiumBinary& binary : release.binaries) {
      // The null check on package comes before package->name, and the short-circuit of || keeps
      // the dereference from running on a missing package.
      if (binary.os != platform.os || binary.architecture != platform.arch ||
          binary.image_type != "jre" || !binary.package ||
          !binary.package->name.ends_with(suffix)) {
        continue;
      }
      // The first matching archive settles the answer: if its checksum is unusable, the error is
      // returned and later releases are not tried.
      auto checksum = published_checksum(kTemurin, "sha256", binary.package->checksum);
      if (!checksum) return tl::unexpected(checksum.error());
      return RuntimePackage{binary.package->link, *checksum, binary.package->size};
    }
  }
  // Reached when no binary of any release matched, including an empty array.
  return tl::unexpected(distribution_no_packages(kTemurin));
}

}  // namespace vornic::java
