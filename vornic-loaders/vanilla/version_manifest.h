#pragma once
// The game's version manifest: the list of game versions with the address of each version
// document, and the lookup that turns a game version id into its version document.

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"
#include "vornic-core/json.h"
#include "vornic-loaders/loader.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/vanilla/version_document.h"

namespace vornic::loaders::vanilla {

struct Latest {
  std::string release;
  std::string snapshot;
};

// One manifest entry.
struct VersionInfo {
  std::string id;
  std::string type;
  std::string url;  // absolute address of the version document, requested as is
  std::string time;
  std::string release_time;
  std::string sha1;  // SHA-1 of the version document
  std::uint32_t compliance_level = 0;
};

struct PistonMetaManifest {
  Latest latest;
  std::vector<VersionInfo> versions;
};

void read_record(core::json::RecordReader& r, Latest& v);
void read_record(core::json::RecordReader& r, VersionInfo& v);
void read_record(core::json::RecordReader& r, PistonMetaManifest& v);

core::Result<PistonMetaManifest> read_version_manifest(std::string_view text);

// The first entry, in document order, whose id equals `game_version` byte for byte; nullptr
// when none does.
const VersionInfo* find_version(const PistonMetaManifest& manifest, std::string_view game_version);

}  // namespace vornic::loaders::vanilla
