#include "vornic-loaders/vanilla/asset_index.h"

#include "vornic-core/sha.h"

namespace vornic::loaders::vanilla {

namespace json = core::json;

json::DecodeResult decode_value(const json::Value& v, ObjectHash& out) {
  if (v.kind() != json::Value::Kind::String) return tl::unexpected(json::invalid_type(v, "a string"));
  if (!core::is_hex_digest(v.as_string(), 40)) {
    return tl::unexpected(json::invalid_value(v, "a SHA-1 of 40 hex digits"));
  }
  out.hex = v.as_string();
  return {};
}

void read_record(json::RecordReader& r, Asset& v) {
  r.record("Asset");
  r.required("hash", v.hash);
  r.required("size", v.size);
}

void read_record(json::RecordReader& r, VanillaAssetFile& v) {
  r.record("VanillaAssetFile");
  r.required("objects", v.objects);
}

core::Result<VanillaAssetFile> read_asset_index(std::string_view text) {
  return json::decode_text<VanillaAssetFile>(text);
}

AssetsFile to_assets_file(const VanillaAssetFile& index, std::string_view object_base) {
  AssetsFile file;
  for (const auto& [name, asset] : index.objects) {
    const std::string& hash = asset.hash.hex;
    std::string url;
    url.reserve(object_base.size() + hash.size() + 4);
    url.append(object_base).append("/").append(hash, 0, 2).append("/").append(hash);
    file.objects.emplace(name, loaders::Asset{hash, asset.size, std::move(url)});
  }
  return file;
}

}  // namespace vornic::loaders::vanilla
