/*
 * Maps the version manifest's JSON onto its records, reading every field as required, and looks up
 * an entry by its id.
 */
#include "vornic-loaders/vanilla/version_manifest.h"

namespace vornic::loaders::vanilla {

namespace json = core::json;

void read_record(json::RecordReader& r, Latest& v) {
  r.record("Latest");
  r.required("release", v.release);
  r.required("snapshot", v.snapshot);
}

void read_record(json::RecordReader& r, VersionInfo& v) {
  r.record("VersionInfo");
  r.required("id", v.id);
  r.required("type", v.type);
  r.required("url", v.url);
  r.required("time", v.time);
  r.required("releaseTime", v.release_time);
  r.required("sha1", v.sha1);
  r.required("complianceLevel", v.compliance_level);
}

void read_record(json::RecordReader& r, PistonMetaManifest& v) {
  r.record("PistonMetaManifest");
  r.required("latest", v.latest);
  r.required("versions", v.versions);
}

core::Result<PistonMetaManifest> read_version_manifest(std::string_view text) {
  return json::decode_text<PistonMetaManifest>(text);
}

// A linear scan that returns a pointer into manifest.versions. The pointer stays usable only while
// that manifest lives and its vector is unchanged.
const VersionInfo* find_version(const PistonMetaManifest& manifest, std::string_view game_version) {
  for (const VersionInfo& info : manifest.versions) {
    if (info.id == game_version) return &info;
  }
  return nullptr;
}

}  // namespace vornic::loaders::vanilla
