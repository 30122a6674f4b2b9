#pragma once
// The asset index document (every asset object by name with its SHA-1 and size) and its
// conversion to the version model's AssetsFile, each object with its download address.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "vornic-core/error.h"
#include "vornic-core/json.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders::vanilla {

// An object's SHA-1. Reading refuses anything but 40 hex digits: the hash names the object's
// folder and file on disk and its download address.
struct ObjectHash {
  std::string hex;
};

// One object of the index document.
struct Asset {
  ObjectHash hash;
  std::uint64_t size = 0;
};

struct VanillaAssetFile {
  std::map<std::string, Asset> objects;  // a repeated name keeps the later record
};

core::json::DecodeResult decode_value(const core::json::Value& v, ObjectHash& out);
void read_record(core::json::RecordReader& r, Asset& v);
void read_record(core::json::RecordReader& r, VanillaAssetFile& v);

core::Result<VanillaAssetFile> read_asset_index(std::string_view text);

// Gives every object the address `object_base` "/" first two hash digits "/" hash.
// `object_base` carries no trailing slash.
AssetsFile to_assets_file(const VanillaAssetFile& index, std::string_view object_base);

// read_asset_index then to_assets_file, with the same result and the same errors, but a document
// of the usual plain form is read in one pass without building its tree first.
core::Result<AssetsFile> read_assets_file(std::string_view text, std::string_view object_base);

}  // namespace vornic::loaders::vanilla
